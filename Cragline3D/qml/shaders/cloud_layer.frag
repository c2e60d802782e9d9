// The cloud layer: soft lumpy cloud around the pitch, fading into the sky colour towards its
// rim so the horizon shows no edge. vLayer.x runs from the centre (0) to the rim (1), vLayer.y
// around.
VARYING vec2 vLayer;

void MAIN()
{
    float r = vLayer.x;
    float a = vLayer.y * 6.2831853;
    vec2 p = vec2(cos(a), sin(a)) * (r * uRadius);
    float lumps = 0.5 + 0.25 * sin(p.x * 0.31 + 2.0 * sin(p.y * 0.21))
                      + 0.25 * sin(p.y * 0.37 + 2.0 * sin(p.x * 0.17));
    vec3 cloud = mix(uShadeColor.rgb, uCloudColor.rgb, lumps);
    vec3 color = mix(cloud, uSkyColor.rgb, smoothstep(uFadeStart, 1.0, r));
    // An unshaded material's output goes to the screen as it is: back to sRGB, so the rim meets
    // the background (an sRGB clear colour) without a darker band.
    FRAGCOLOR = vec4(pow(color, vec3(1.0 / 2.2)), 1.0);
}
