#version 440

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 panelSize;
    float margin;
    float cornerRadius;
    float borderWidth;
    vec4 tint;
    vec4 borderColor;
    float hasBackdrop;
};

layout(binding = 1) uniform sampler2D source;

// Signed distance from p to a rounded rectangle of half size b and corner radius r.
float roundedBox(vec2 p, vec2 b, float r) {
    vec2 q = abs(p) - b + vec2(r);
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

void main() {
    vec2 px = qt_TexCoord0 * panelSize;
    vec2 captured = panelSize + vec2(2.0 * margin);
    // Where this pixel lies in the capture, which has `margin` pixels of backdrop on every side.
    vec2 uv = (px + vec2(margin)) / captured;
    vec2 stepUv = vec2(margin) / captured / 3.0;

    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int y = -3; y <= 3; ++y) {
        for (int x = -3; x <= 3; ++x) {
            float w = exp(-float(x * x + y * y) / 8.0);
            sum += texture(source, uv + vec2(float(x), float(y)) * stepUv) * w;
            total += w;
        }
    }
    vec4 blurred = sum / total;
    blurred = mix(vec4(0.0, 0.0, 0.0, 1.0), blurred, hasBackdrop);

    // Frosted glass: the blur lifted a little towards white, then the tint laid over it.
    vec3 frosted = mix(blurred.rgb, vec3(1.0), 0.06);
    vec3 color = mix(frosted, tint.rgb, tint.a);

    float d = roundedBox(px - panelSize * 0.5, panelSize * 0.5, cornerRadius);
    float inside = clamp(0.5 - d, 0.0, 1.0);
    float border = clamp(0.5 - abs(d + borderWidth * 0.5) + borderWidth * 0.5, 0.0, 1.0) * inside;
    color = mix(color, borderColor.rgb, border * borderColor.a);
    fragColor = vec4(color, 1.0) * inside * qt_Opacity;
}
