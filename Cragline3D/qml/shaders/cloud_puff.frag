// Soft cloud puff; see CloudPuffMaterial.qml. Colours are written in sRGB and turned linear.
void MAIN()
{
    vec3 n = normalize(NORMAL);
    float facing = abs(dot(n, normalize(VIEW_VECTOR)));
    float body = smoothstep(0.04, 0.5, facing);
    vec3 top = vec3(0.98, 0.96, 0.94);
    vec3 under = vec3(0.80, 0.83, 0.90);
    vec3 color = mix(under, top, smoothstep(-0.6, 0.5, n.y));
    BASE_COLOR = vec4(pow(color, vec3(2.2)), uOpacity * body);
    ROUGHNESS = 0.95;
    METALNESS = 0.0;
}
