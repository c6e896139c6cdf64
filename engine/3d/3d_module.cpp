// The 3D layer's modules. The object table and the terrains are made on first use, so they have
// no create step; both go with the device, before the base tables.
#include "engine/3d/mesh_part.h"
#include "engine/3d/scene3d.h"
#include "engine/3d/scene_node.h"
#include "engine/3d/terrain.h"
#include "engine/shell/lifecycle.h"

namespace vemtrax {

void Register3DModule() {
    RegisterLifecycleModule({
        .name = "Scene3D",
        .takenDownBefore = {"Fonts"},
        .takenDownAfter = {"DisplayModes"},
        // The scene's nodes hold device buffers and cached textures: they go with the device,
        // and a texture that failed to load is tried again on the next one.
        .destroy = {"DeleteObjectTable",
                    [] {
                        DeleteScene3D();
                        ClearTextureCache();
                        return true;
                    }},
        // Lights leave their slots, the camera list and the queue empty; the base resets the
        // three state caches after this step.
        .sceneReset = {"ResetScene3D",
                       [] {
                           if (Scene3D* scene = CurrentScene3D()) scene->Forget();
                           return true;
                       }},
    });
    // Terrains hold device buffers too; every earlier handle becomes invalid.
    RegisterLifecycleModule({
        .name = "Terrains",
        .takenDownBefore = {"Fonts"},
        .takenDownAfter = {"Scene3D"},
        .destroy = {"DeleteTerrainTable", Always(DeleteTerrainTable)},
    });
    // A reset loses the device's transforms: each camera saves them at the minimize, after the
    // fonts are released, and gets them back after the fonts are rebuilt, in table order, so
    // the last camera's are in effect.
    RegisterLifecycleModule({
        .name = "Cameras",
        .after = {"Fonts"},
        .takenDownAfter = {"Fonts"},
        .release = {"SaveCameraTransforms",
                    [] {
                        if (Scene3D* scene = CurrentScene3D())
                            scene->ForEachCamera(SaveCameraTransforms);
                        return true;
                    }},
        .rebuild = {"RestoreCameraTransforms",
                    [] {
                        if (Scene3D* scene = CurrentScene3D())
                            scene->ForEachCamera(RestoreCameraTransforms);
                        return true;
                    }},
    });
}

}  // namespace vemtrax
