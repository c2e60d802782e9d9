// The cloud layer's vertices: passes the texture coordinate (radius, angle) to the fragments.
VARYING vec2 vLayer;

void MAIN()
{
    vLayer = UV0;
    POSITION = MODELVIEWPROJECTION_MATRIX * vec4(VERTEX, 1.0);
}
