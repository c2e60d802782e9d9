import QtQuick
import QtQuick3D
import NimbrelNextKit

// A physically based material wearing one of the kit's baked weathering presets: base colour,
// normal (strength 0.85) and roughness maps from the bake and the preset's metalness.
//   WeatheredMaterial { preset: "pouredConcrete"; dimension: 64 }
// A bake that gives no bytes (a size of 0 or less) leaves the maps empty; the material is
// still usable.
PrincipledMaterial {
    id: material

    // The preset's raw value: "brushedTitanium", "pouredConcrete", "warmBrickHearth",
    // "flutedWalnut", "carbonFiberWeave" or "artisanPorcelain".
    property alias preset: textures.preset
    // Texels per side of each map.
    property alias dimension: textures.dimension

    objectName: "nmWeathered_" + preset
    lighting: PrincipledMaterial.FragmentLighting
    baseColorMap: textures.baked ? baseColorTexture : null
    normalMap: textures.baked ? normalTexture : null
    normalStrength: textures.baked ? 0.85 : 1.0
    // The roughness map holds the roughness itself; the factor multiplies it.
    roughnessMap: textures.baked ? roughnessTexture : null
    roughness: textures.baked ? 1.0 : 0.0
    roughnessChannel: Material.R
    metalness: textures.metalness

    WeatheringTextures {
        id: textures
    }
    Texture {
        id: baseColorTexture
        textureData: textures.albedo
        generateMipmaps: true
        mipFilter: Texture.Linear
    }
    Texture {
        id: normalTexture
        textureData: textures.normal
        generateMipmaps: true
        mipFilter: Texture.Linear
    }
    Texture {
        id: roughnessTexture
        textureData: textures.roughness
        generateMipmaps: true
        mipFilter: Texture.Linear
    }
}
