// Lifecycle modules: each part of the engine describes in one place what it does when the device
// is made and taken down, around a device reset, once per frame and at teardown, and which parts
// it comes after. The registry derives the orders from those relations, so the shell never names
// a subsystem built on top of it and a new subsystem touches only its own folder. Internal to the
// engine.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vemtrax {

enum class LifecycleEvent {
    DeviceCreated,      // InitDevice, after the device exists: the engine's tables
    SceneReset,         // ShutdownDevice while a device exists, before the state caches reset
    DeviceShutdown,     // ShutdownDevice: animations, the mode list, then the tables
    ReleaseForReset,    // a minimize: what a device reset would destroy
    RebuildAfterReset,  // after a reset: the same things again; a failing step ends the restore
    FrameUpdate,        // UpdateFrame, after the input devices are read
    Teardown,           // WinMain, after GameMain returned and before ShutdownDevice
};

// One step of a module: a name for traces, and the work, which answers false when it failed.
// A step without work is left out.
struct LifecycleStep {
    std::string name;
    std::function<bool()> run;
};

// Wraps work that cannot fail.
template <typename F>
std::function<bool()> Always(F f) {
    return [f] {
        f();
        return true;
    };
}

// A module's description. Relations name other modules; a name that is not registered (a
// subsystem the program does not link) is ignored.
//
// The making order: a module comes after the modules of `after`, and its create, rebuild and
// frame steps run after theirs. Taking down goes the other way by default: destroy, release,
// scene-reset and teardown steps run in the exact reverse of the making order. Where a module is
// taken down in some other order, it says so with `takenDownBefore` / `takenDownAfter`; for the
// pair of modules such a relation names, it replaces the reverse of `after`.
struct LifecycleModule {
    std::string name{};
    std::vector<std::string> after{};
    std::vector<std::string> takenDownBefore{};
    std::vector<std::string> takenDownAfter{};

    LifecycleStep create{};      // DeviceCreated; a failure undoes the modules made before it
    LifecycleStep destroy{};     // DeviceShutdown
    LifecycleStep frame{};       // FrameUpdate, only while the module is created
    LifecycleStep release{};     // ReleaseForReset
    LifecycleStep rebuild{};     // RebuildAfterReset; a failure ends the restore
    LifecycleStep sceneReset{};  // SceneReset
    LifecycleStep teardown{};    // Teardown
};

// Called with the event being run and each step's name just before the step runs.
using LifecycleTrace = std::function<void(LifecycleEvent event, const std::string& name)>;

class LifecycleRegistry {
  public:
    LifecycleRegistry();
    ~LifecycleRegistry();
    LifecycleRegistry(const LifecycleRegistry&) = delete;
    LifecycleRegistry& operator=(const LifecycleRegistry&) = delete;

    // Adds the module, or replaces the one of the same name in its place (a subsystem may
    // register each time it starts; whether it is created carries over). Refused, with a line in
    // debug.log naming the modules on the cycle, when its relations close a cycle; the registry
    // then stays as it was.
    bool Register(LifecycleModule module);
    void Unregister(std::string_view name);

    // DeviceCreated creates the modules in the making order; a module without a create step is
    // created when its turn comes. When a create step fails, the modules created so far are
    // destroyed in the take-down order, the failed one is not, the rest are not created, and the
    // answer is false. DeviceShutdown runs every destroy step (each takes down only what exists)
    // and leaves no module created. RebuildAfterReset stops at a failing step and answers false.
    // FrameUpdate runs the frame steps of created modules only, and allocates nothing.
    bool Run(LifecycleEvent event);

    // The names of the event's steps in the order they run.
    std::vector<std::string> StepNames(LifecycleEvent event) const;
    // The module names in the making order.
    std::vector<std::string> ModuleOrder() const;

    // An empty function removes the observer.
    void SetTrace(LifecycleTrace trace);

  private:
    struct Module;
    struct Plan;

    // The orders of `modules`, or null with the cycle's description in `cycle`.
    static std::shared_ptr<const Plan> Derive(const std::vector<std::shared_ptr<Module>>& modules,
                                              std::string& cycle);
    bool RunCreate(const Plan& plan);
    void Rollback(const Plan& plan);

    std::vector<std::shared_ptr<Module>> modules_;  // in declaration order
    // Rebuilt at each change, never touched while a run walks it: a step may register or remove
    // modules (a subsystem starting or closing) and the run in progress keeps its own plan.
    std::shared_ptr<const Plan> plan_;
    LifecycleTrace trace_;
};

// The engine's registry, holding the base modules from its first use.
LifecycleRegistry& EngineLifecycle();

// The same operations on the engine's registry.
bool RegisterLifecycleModule(LifecycleModule module);
void UnregisterLifecycleModule(std::string_view name);
bool RunLifecycleEvent(LifecycleEvent event);
std::vector<std::string> LifecycleStepNames(LifecycleEvent event);
void SetLifecycleTrace(LifecycleTrace trace);

// The modules of the shell and graphics themselves (engine/graphics/graphics_module.cpp); the
// engine's registry adds them before its first use.
void RegisterBaseLifecycleModules();

}  // namespace vemtrax
