// World position for the granite pattern.
VARYING vec3 vWorldPosition;

void MAIN()
{
    vWorldPosition = (MODEL_MATRIX * vec4(VERTEX, 1.0)).xyz;
}
