// Granite with cracks and snow by slope; see GraniteMaterial.qml. Colours are written in sRGB
// and turned linear for lighting.
VARYING vec3 vWorldPosition;

float hash12(vec2 p)
{
    vec3 p3 = fract(vec3(p.xyx) * 0.1031);
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.x + p3.y) * p3.z);
}

float valueNoise(vec2 p)
{
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash12(i), hash12(i + vec2(1.0, 0.0)), u.x),
               mix(hash12(i + vec2(0.0, 1.0)), hash12(i + vec2(1.0, 1.0)), u.x), u.y);
}

vec3 linearFromSrgb(vec3 c)
{
    return pow(c, vec3(2.2));
}

// Noise over the three planes, weighted by how much the surface faces each, so no face shows
// the pattern smeared into streaks.
float planarNoise(vec3 p, vec3 w, float scale)
{
    return w.x * valueNoise(p.zy * scale) + w.y * valueNoise(p.xz * scale + 17.0) +
           w.z * valueNoise(p.xy * scale + 41.0);
}

void MAIN()
{
    vec3 wp = vWorldPosition;
    vec3 n = normalize(NORMAL);
    vec3 w = abs(n) / (abs(n.x) + abs(n.y) + abs(n.z));

    float patches = 0.6 * planarNoise(wp, w, 0.7) + 0.4 * planarNoise(wp, w, 1.9);
    vec3 rock = mix(vec3(0.24, 0.23, 0.22), vec3(0.50, 0.46, 0.42), patches);
    float speckle = planarNoise(wp, w, 47.0);
    rock *= 0.84 + 0.3 * speckle;
    float feldspar = smoothstep(0.9, 0.95, planarNoise(wp + 7.0, w, 23.0));
    rock = mix(rock, vec3(0.66, 0.52, 0.46), 0.55 * feldspar);

    // Cracks run up the faces: columns across the face (along x or z, whichever the face spans
    // more), each holding one slightly wandering crack or none, broken into lengths.
    float across = mix(wp.x, wp.z, smoothstep(0.3, 0.7, w.x / max(w.x + w.z, 1e-4)));
    float u = across * 1.6 + 0.3 * valueNoise(vec2(wp.y * 0.8, across * 0.4));
    float column = floor(u);
    float offset = fract(u) - (0.25 + 0.5 * hash12(vec2(column, 1.7)));
    float present = step(0.4, hash12(vec2(column, 5.3)));
    float lengths = smoothstep(0.35, 0.55, valueNoise(vec2(column * 7.1, wp.y * 0.45)));
    // Only on steep faces, and not where the face turns between spanning x and spanning z.
    float steep = 1.0 - smoothstep(0.3, 0.55, abs(n.y));
    float settled = abs(w.x - w.z) / max(w.x + w.z, 1e-4);
    float crack = (1.0 - smoothstep(0.0, 0.03, abs(offset))) * present * lengths * steep *
                  smoothstep(0.15, 0.4, settled);
    rock *= 1.0 - 0.5 * crack;

    // Snow on what faces up, with a ragged edge; none in the cracks.
    float edge = (valueNoise(wp.xz * 2.6) - 0.5) * 0.24;
    float snow = smoothstep(0.5, 0.66, n.y + edge) * (1.0 - crack);
    vec3 color = mix(rock, vec3(0.93, 0.95, 0.99), snow);
    vec3 albedo = linearFromSrgb(color);
    BASE_COLOR = vec4(albedo, 1.0);
    // The open sky's light on the faces the sun cannot reach (the tower's back): the scene's
    // lights are directional, so without this the back would be close to black.
    float shaded = smoothstep(0.15, -0.35, dot(n, uSunDirection));
    vec3 sky = mix(vec3(0.08, 0.09, 0.11), vec3(0.24, 0.32, 0.45), 0.5 + 0.5 * n.y);
    EMISSIVE_COLOR = albedo * sky * shaded;
    ROUGHNESS = mix(0.62 + 0.3 * speckle, 0.55, snow);
    METALNESS = 0.0;

    // Bump from the grain and the cracks by their screen-space slope, along the surface.
    float height = 0.5 * speckle + 0.5 * patches - 1.5 * crack;
    vec3 dpdx = dFdx(wp);
    vec3 dpdy = dFdy(wp);
    vec3 r1 = cross(dpdy, n);
    vec3 r2 = cross(n, dpdx);
    float det = dot(dpdx, r1);
    vec3 slope = sign(det) * (dFdx(height) * r1 + dFdy(height) * r2);
    float strength = uBumpStrength * 0.02 * (1.0 - 0.8 * snow);
    vec3 bumped = abs(det) * n - strength * slope;
    if (dot(bumped, bumped) > 1e-20)
        NORMAL = normalize(bumped);
}
