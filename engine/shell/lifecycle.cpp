/*
 * Turns lifecycle module descriptions into a plan with three parts: a making order built from
 * `after` relations, a take-down order that reverses it except for pairs a module names, and, for
 * each event, the list of steps with work in the order they run. Register and Unregister work on a
 * copy of the module list, derive a new plan and swap it in only when neither order closes a
 * cycle. Run keeps its own reference to the current plan, so a step may change the registry
 * mid-run. Created flags live on the shared Module objects and are copied onto a replacement when
 * a module re-registers. EngineLifecycle registers the base modules on its first call.
 */
#include "engine/shell/lifecycle.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "engine/shell/debug_log.h"

namespace vemtrax {

namespace {

// Counts on Teardown being the last enumerator; an event declared after it would get no step list.
constexpr std::size_t kEventCount = static_cast<std::size_t>(LifecycleEvent::Teardown) + 1;

constexpr std::size_t Index(LifecycleEvent event) {
    return static_cast<std::size_t>(event);
}

// Events that make things run in the making order; the others take things down.
constexpr bool RunsForward(LifecycleEvent event) {
    return event == LifecycleEvent::DeviceCreated || event == LifecycleEvent::RebuildAfterReset ||
           event == LifecycleEvent::FrameUpdate;
}

// Teardown falls out of the switch to the final return, so every enumerator maps to one of the
// module's step fields.
const LifecycleStep& StepOf(const LifecycleModule& module, LifecycleEvent event) {
    switch (event) {
        case LifecycleEvent::DeviceCreated:
            return module.create;
        case LifecycleEvent::SceneReset:
            return module.sceneReset;
        case LifecycleEvent::DeviceShutdown:
            return module.destroy;
        case LifecycleEvent::ReleaseForReset:
            return module.release;
        case LifecycleEvent::RebuildAfterReset:
            return module.rebuild;
        case LifecycleEvent::FrameUpdate:
            return module.frame;
        case LifecycleEvent::Teardown:
            break;
    }
    return module.teardown;
}

// A graph of n modules; edge (a, b) puts a before b.
class Graph {
  public:
    // An n × n byte matrix in which edge_[a * n + b] set means a before b; adding an edge twice is
    // the same as adding it once.
    explicit Graph(std::size_t n) : n_(n), edge_(n * n, 0) {}
    void Add(std::size_t a, std::size_t b) { edge_[a * n_ + b] = 1; }
    void Remove(std::size_t a, std::size_t b) { edge_[a * n_ + b] = 0; }
    bool Has(std::size_t a, std::size_t b) const { return edge_[a * n_ + b] != 0; }

    // Every node once, each after its predecessors; among the nodes free to go, the one of the
    // lowest rank goes first. A rank that is itself such an order comes out unchanged. Empty
    // when a cycle is left; `cycle` then holds the nodes of one, each a predecessor of the one
    // before it, the first repeated at the end.
    std::vector<std::size_t> Order(const std::vector<std::size_t>& rank,
                                   std::vector<std::size_t>& cycle) const {
        // pending[b] is b's count of predecessors not yet placed.
        std::vector<std::size_t> pending(n_, 0);
        for (std::size_t a = 0; a < n_; ++a)
            for (std::size_t b = 0; b < n_; ++b) pending[b] += Has(a, b) ? 1 : 0;
        std::vector<std::uint8_t> done(n_, 0);
        std::vector<std::size_t> order;
        // Each step scans all nodes for the free one of lowest rank. Example: rank [0, 1, 2] with
        // the single edge (2, 0): nodes 1 and 2 are free, 1 wins, then 2, which frees 0, so the
        // order is 1, 2, 0.
        for (std::size_t step = 0; step < n_; ++step) {
            std::size_t next = n_;
            for (std::size_t v = 0; v < n_; ++v)
                if (!done[v] && pending[v] == 0 && (next == n_ || rank[v] < rank[next])) next = v;
            // No free node while some remain: the remaining nodes hold a cycle.
            if (next == n_) break;
            done[next] = 1;
            order.push_back(next);
            for (std::size_t b = 0; b < n_; ++b)
                if (Has(next, b)) --pending[b];
        }
        if (order.size() == n_) return order;
        // Every node left has a predecessor left: walk back through them until one repeats.
        std::size_t v = 0;
        while (done[v]) ++v;
        std::vector<std::size_t> seen(n_, n_);
        while (seen[v] == n_) {
            seen[v] = cycle.size();
            cycle.push_back(v);
            // Such a u always exists, because every remaining node still has a pending predecessor
            // among the unplaced nodes.
            std::size_t u = 0;
            while (done[u] || !Has(u, v)) ++u;
            v = u;
        }
        // Drops the lead-in before the repeated node. Example: the walk 3, 1, 4 reaches 1 again
        // with seen[1] = 1, so 3 is erased and pushing 1 gives 1, 4, 1.
        cycle.erase(cycle.begin(), cycle.begin() + static_cast<std::ptrdiff_t>(seen[v]));
        cycle.push_back(v);
        return {};
    }

  private:
    std::size_t n_;
    std::vector<std::uint8_t> edge_;
};

}  // namespace

// Shared between the old and new plans, so a flag set while one plan runs is seen through the
// other.
struct LifecycleRegistry::Module {
    LifecycleModule desc;
    bool created = false;
};

struct LifecycleRegistry::Plan {
    struct Entry {
        Module* module;
        const LifecycleStep* step;
    };
    // The shared pointers keep unregistered modules alive while a run walks this plan. The raw
    // pointers in takingDown and steps, and the step pointers into desc, rely on them.
    std::vector<std::shared_ptr<Module>> making;  // holds the modules while a run uses them
    std::vector<Module*> takingDown;
    std::array<std::vector<Entry>, kEventCount> steps;
};

// Starts with an empty plan, so Run before any registration runs nothing and answers true.
LifecycleRegistry::LifecycleRegistry() : plan_(std::make_shared<const Plan>()) {}
LifecycleRegistry::~LifecycleRegistry() = default;

std::shared_ptr<const LifecycleRegistry::Plan> LifecycleRegistry::Derive(
    const std::vector<std::shared_ptr<Module>>& modules, std::string& cycle) {
    const std::size_t n = modules.size();
    std::unordered_map<std::string_view, std::size_t> index;
    for (std::size_t i = 0; i < n; ++i) index.emplace(modules[i]->desc.name, i);
    // Names that match no registered module are skipped, as the header promises.
    auto each = [&](const std::vector<std::string>& names, auto f) {
        for (const std::string& name : names)
            if (auto it = index.find(name); it != index.end()) f(it->second);
    };
    // "A after C after B after A": each node comes after the next.
    auto describe = [&](const std::vector<std::size_t>& nodes) {
        std::string text = modules[nodes.front()]->desc.name;
        for (std::size_t k = 1; k < nodes.size(); ++k)
            text += " after " + modules[nodes[k]]->desc.name;
        return text;
    };

    Graph making(n);
    for (std::size_t i = 0; i < n; ++i)
        each(modules[i]->desc.after, [&](std::size_t j) { making.Add(j, i); });
    std::vector<std::size_t> declared(n);
    for (std::size_t i = 0; i < n; ++i) declared[i] = i;
    std::vector<std::size_t> nodes;
    // Ranking by declaration index means that modules without relations keep the order they were
    // registered in.
    const std::vector<std::size_t> forward = making.Order(declared, nodes);
    if (forward.empty() && n != 0) {
        cycle = "the making order closes a cycle: " + describe(nodes);
        return nullptr;
    }

    // Taking down: the reverse of the making order, except between the pairs a module names.
    Graph down(n);
    // Marks a named pair in both directions, so the default reverse edge is dropped whichever
    // module of the pair named the relation.
    Graph named(n);
    for (std::size_t i = 0; i < n; ++i) {
        each(modules[i]->desc.takenDownBefore, [&](std::size_t j) {
            down.Add(i, j);
            named.Add(i, j);
            named.Add(j, i);
        });
        each(modules[i]->desc.takenDownAfter, [&](std::size_t j) {
            down.Add(j, i);
            named.Add(i, j);
            named.Add(j, i);
        });
    }
    for (std::size_t a = 0; a < n; ++a)
        for (std::size_t b = 0; b < n; ++b)
            if (making.Has(a, b) && !named.Has(a, b)) down.Add(b, a);
    std::vector<std::size_t> reversed(n);
    // Ranks by reverse making position. Example: forward [0, 2, 1] gives reversed[0] = 2,
    // reversed[2] = 1, reversed[1] = 0, so without named relations backward is exactly [1, 2, 0].
    for (std::size_t k = 0; k < n; ++k) reversed[forward[k]] = n - 1 - k;
    const std::vector<std::size_t> backward = down.Order(reversed, nodes);
    if (backward.empty() && n != 0) {
        cycle = "the take-down order closes a cycle: " + describe(nodes);
        return nullptr;
    }

    auto plan = std::make_shared<Plan>();
    for (std::size_t i : forward) plan->making.push_back(modules[i]);
    for (std::size_t i : backward) plan->takingDown.push_back(modules[i].get());
    for (std::size_t e = 0; e < kEventCount; ++e) {
        const auto event = static_cast<LifecycleEvent>(e);
        // Steps without work are never put in the list, so Run needs no check for them.
        for (std::size_t i : RunsForward(event) ? forward : backward) {
            const LifecycleStep& step = StepOf(modules[i]->desc, event);
            if (step.run) plan->steps[e].push_back({modules[i].get(), &step});
        }
    }
    return plan;
}

bool LifecycleRegistry::Register(LifecycleModule module) {
    // Works on a copy so that a refused registration leaves modules_ and plan_ as they were.
    std::vector<std::shared_ptr<Module>> modules = modules_;
    auto replaced = std::find_if(modules.begin(), modules.end(),
                                 [&](const auto& m) { return m->desc.name == module.name; });
    auto added = std::make_shared<Module>();
    // A replacement takes the old module's place in the list and its created flag. It is a new
    // object, so entries in plans already running keep pointing at the old description.
    if (replaced != modules.end()) {
        added->created = (*replaced)->created;
        *replaced = added;
    } else {
        modules.push_back(added);
    }
    added->desc = std::move(module);

    std::string cycle;
    std::shared_ptr<const Plan> plan = Derive(modules, cycle);
    if (plan == nullptr) {
        DebugLog("Lifecycle module " + added->desc.name + " refused: " + cycle);
        return false;
    }
    modules_ = std::move(modules);
    plan_ = std::move(plan);
    return true;
}

void LifecycleRegistry::Unregister(std::string_view name) {
    std::vector<std::shared_ptr<Module>> modules = modules_;
    std::erase_if(modules, [&](const auto& m) { return m->desc.name == name; });
    // No module had the name: the plan stays as it is.
    if (modules.size() == modules_.size()) return;
    std::string cycle;  // taking a module out closes no cycle
    // Should Derive fail anyway, the registry keeps its old list and plan.
    if (std::shared_ptr<const Plan> plan = Derive(modules, cycle)) {
        modules_ = std::move(modules);
        plan_ = std::move(plan);
    }
}

// A module without a create step is marked created when its turn comes. On failure the failed
// module stays uncreated, and Rollback finds only the ones before it.
bool LifecycleRegistry::RunCreate(const Plan& plan) {
    for (const std::shared_ptr<Module>& module : plan.making) {
        const LifecycleStep& step = module->desc.create;
        if (step.run) {
            if (trace_) trace_(LifecycleEvent::DeviceCreated, step.name);
            if (!step.run()) {
                DebugLog(step.name + " failed: the modules made before it are taken down again");
                Rollback(plan);
                return false;
            }
        }
        module->created = true;
    }
    return true;
}

void LifecycleRegistry::Rollback(const Plan& plan) {
    for (Module* module : plan.takingDown) {
        if (!module->created) continue;
        module->created = false;
        const LifecycleStep& step = module->desc.destroy;
        if (!step.run) continue;
        // The trace reports rollback destroy steps under DeviceCreated, the event that triggered
        // them.
        if (trace_) trace_(LifecycleEvent::DeviceCreated, step.name);
        step.run();
    }
}

bool LifecycleRegistry::Run(LifecycleEvent event) {
    // A reference of our own: a step may register or remove modules, which replaces plan_.
    const std::shared_ptr<const Plan> plan = plan_;
    if (event == LifecycleEvent::DeviceCreated) return RunCreate(*plan);
    for (const Plan::Entry& entry : plan->steps[Index(event)]) {
        // Frame steps skip modules that a failed or not yet run create left uncreated.
        if (event == LifecycleEvent::FrameUpdate && !entry.module->created) continue;
        if (trace_) trace_(event, entry.step->name);
        const bool ok = entry.step->run();
        // Only RebuildAfterReset stops on a false answer; the other events run every step and
        // answer true.
        if (!ok && event == LifecycleEvent::RebuildAfterReset) return false;
    }
    // Also clears the flag of modules that have no destroy step.
    if (event == LifecycleEvent::DeviceShutdown)
        for (Module* module : plan->takingDown) module->created = false;
    return true;
}

// Reads the current plan, so names reflect the latest successful Register or Unregister.
std::vector<std::string> LifecycleRegistry::StepNames(LifecycleEvent event) const {
    std::vector<std::string> names;
    for (const Plan::Entry& entry : plan_->steps[Index(event)]) names.push_back(entry.step->name);
    return names;
}

std::vector<std::string> LifecycleRegistry::ModuleOrder() const {
    std::vector<std::string> names;
    for (const auto& module : plan_->making) names.push_back(module->desc.name);
    return names;
}

void LifecycleRegistry::SetTrace(LifecycleTrace trace) {
    trace_ = std::move(trace);
}

LifecycleRegistry& EngineLifecycle() {
    static LifecycleRegistry registry;
    static bool based = false;
    if (!based) {
        based = true;  // first, since the base registration comes back here
        RegisterBaseLifecycleModules();
    }
    return registry;
}

bool RegisterLifecycleModule(LifecycleModule module) {
    return EngineLifecycle().Register(std::move(module));
}

void UnregisterLifecycleModule(std::string_view name) {
    EngineLifecycle().Unregister(name);
}

bool RunLifecycleEvent(LifecycleEvent event) {
    return EngineLifecycle().Run(event);
}

std::vector<std::string> LifecycleStepNames(LifecycleEvent event) {
    return EngineLifecycle().StepNames(event);
}

void SetLifecycleTrace(LifecycleTrace trace) {
    EngineLifecycle().SetTrace(std::move(trace));
}

}  // namespace vemtrax
