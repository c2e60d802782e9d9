// World-space micro detail: two interfering sine gratings darken cavities and vary roughness
// on top of the physically based base material the properties below describe.
VARYING vec3 vWorldPosition;

void MAIN()
{
    vec3 wp = vWorldPosition;
    float g1 = sin(wp.x * uFrequency + cos(wp.z * uFrequencyZ)) * 0.5 + 0.5;
    float g2 = sin((wp.x + wp.y * 1.35) * uFrequencyDiag - wp.z * uFrequencyDiagZ) * 0.5 + 0.5;
    float cavity = mix(1.0 - uCavityDepth, 1.0 + uCavityLift, g1 * 0.62 + g2 * 0.38);

    vec4 base = uBaseColor;
    if (uUseBaseColorMap > 0.5)
        base *= texture(baseColorMap, UV0);
    BASE_COLOR = vec4(base.rgb * mix(1.0, cavity, uStrength), base.a);

    float roughness = uRoughness;
    if (uUseRoughnessMap > 0.5)
        roughness *= texture(roughnessMap, UV0).g;
    ROUGHNESS = clamp(roughness + (0.5 - g2) * uRoughnessSpread, 0.08, 0.94);
    METALNESS = uMetalness;

    if (uUseNormalMap > 0.5) {
        vec3 t = texture(normalMap, UV0).xyz * 2.0 - 1.0;
        t.xy *= uNormalStrength;
        NORMAL = normalize(mat3(TANGENT, BINORMAL, NORMAL) * t);
    }
}
