#version 440

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 panelSize;
    vec2 panelOffset;
    vec2 capturedSize;
    float margin;
    float cornerRadius;
    float borderWidth;
    vec4 tint;
    vec4 borderColor;
    float hasBackdrop;
    float maxLuminance;
};

layout(binding = 1) uniform sampler2D source;

// Holds a colour's relative luminance below `ceiling`: luminances up to half of it pass
// unchanged, brighter ones approach it smoothly (never reaching it), and the colour is scaled as
// a whole so its hue stays. Luminance is taken with a gamma of 2 (c * c), which lies at or above
// the exact sRGB curve wherever the ceiling acts (channels from 0.1 up), and scaling an encoded
// channel above 0.04 by s dims its exact linear value by at least s^2: the glass stays under the
// ceiling (give or take the darkest channels' share, under 0.003), with no pow() per pixel.
vec3 limitLuminance(vec3 color, float ceiling) {
    float y = dot(color * color, vec3(0.2126, 0.7152, 0.0722));
    float knee = 0.5 * ceiling;
    if (y <= knee)
        return color;
    float span = ceiling - knee;
    float limited = knee + span * (1.0 - exp(-(y - knee) / span));
    return color * sqrt(limited / y);
}

// Signed distance from p to a rounded rectangle of half size b and corner radius r.
float roundedBox(vec2 p, vec2 b, float r) {
    vec2 q = abs(p) - b + vec2(r);
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

void main() {
    vec2 px = qt_TexCoord0 * panelSize;
    // Where this pixel lies in the capture: either the panel's own, with `margin` pixels of
    // backdrop on every side, or one of the whole backdrop shared with other panels.
    vec2 uv = (px + panelOffset) / capturedSize;
    vec2 stepUv = vec2(margin) / capturedSize / 3.0;

    // A Gaussian of sigma 2 steps over +-3 steps, taken as 4 x 4 filtered taps 1.5 steps
    // apart. The capture is a quarter of the resolution, so each tap already averages a
    // neighbourhood; the weights are exp(-o^2 / 8) for o = 0.75 and 2.25, normalised.
    const float offsets[4] = float[4](-2.25, -0.75, 0.75, 2.25);
    const float weights[4] = float[4](0.1815, 0.3185, 0.3185, 0.1815);
    vec4 blurred = vec4(0.0);
    for (int y = 0; y < 4; ++y) {
        vec4 row = vec4(0.0);
        for (int x = 0; x < 4; ++x)
            row += texture(source, uv + vec2(offsets[x], offsets[y]) * stepUv) * weights[x];
        blurred += row * weights[y];
    }
    blurred = mix(vec4(0.0, 0.0, 0.0, 1.0), blurred, hasBackdrop);

    // Frosted glass: the blur lifted a little towards white, then the tint laid over it.
    vec3 frosted = mix(blurred.rgb, vec3(1.0), 0.06);
    vec3 color = mix(frosted, tint.rgb, tint.a);
    if (maxLuminance < 1.0)
        color = limitLuminance(color, maxLuminance);

    float d = roundedBox(px - panelSize * 0.5, panelSize * 0.5, cornerRadius);
    float inside = clamp(0.5 - d, 0.0, 1.0);
    float border = clamp(0.5 - abs(d + borderWidth * 0.5) + borderWidth * 0.5, 0.0, 1.0) * inside;
    color = mix(color, borderColor.rgb, border * borderColor.a);
    fragColor = vec4(color, 1.0) * inside * qt_Opacity;
}
