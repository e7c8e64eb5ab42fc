/*
 * Builds link lists from a world's parent fields and finds which nodes lie on cycles. parentLinks
 * turns ids and parent values into a LinkLists whose entries are node indices. nodesOnCycles runs
 * an iterative Tarjan search over such lists, and linksHaveCycle reduces its answer to one flag.
 * The search needs every link to name a node below next.size(), and parentLinks only emits indices
 * below parents.size().
 */
#include "format/links.h"

#include <algorithm>
#include <utility>

LinkLists parentLinks(const std::vector<int32_t>& ids, const std::vector<int32_t>& parents, bool parentIsIndex) {
    const int32_t count = static_cast<int32_t>(parents.size());
    LinkLists links(parents.size());
    if (parentIsIndex) {
        // An index outside 0 to count - 1, -1 included, is dropped, so every link stays a valid
        // node index.
        for (int32_t i = 0; i < count; ++i) {
            const int32_t p = parents[static_cast<size_t>(i)];
            if (p >= 0 && p < count) links[static_cast<size_t>(i)].push_back(p);
        }
        return links;
    }
    std::vector<std::pair<int32_t, int32_t>> byId;  // (id, index), sorted
    byId.reserve(ids.size());
    for (int32_t i = 0; i < count; ++i) byId.push_back({ids[static_cast<size_t>(i)], i});
    // Sorting by id and then by index puts all objects that share an id into one run, in index
    // order.
    std::sort(byId.begin(), byId.end());
    for (int32_t i = 0; i < count; ++i) {
        const int32_t p = parents[static_cast<size_t>(i)];
        if (p == -1) continue;
        // Pairing p with INT32_MIN makes lower_bound land on the first object with id p. The loop
        // then links every object of that run: ids 5, 5 give two links for a parent value of 5,
        // and an id no object has gives none.
        auto it = std::lower_bound(byId.begin(), byId.end(), std::pair<int32_t, int32_t>{p, INT32_MIN});
        for (; it != byId.end() && it->first == p; ++it) links[static_cast<size_t>(i)].push_back(it->second);
    }
    return links;
}

// Tarjan's strongly connected components, with an explicit stack: a node is on a cycle when its
// component holds more than one node, or it links to itself.
std::vector<bool> nodesOnCycles(const LinkLists& next) {
    const size_t n = next.size();
    constexpr int32_t kUnseen = -1;
    // order is a node's visit number, kUnseen until it is visited; low is the smallest visit
    // number it reaches through nodes still open on the stack.
    std::vector<int32_t> order(n, kUnseen), low(n, 0);
    std::vector<bool> onStack(n, false), onCycle(n, false);
    std::vector<int32_t> component;                 // nodes of the components still open
    std::vector<std::pair<int32_t, size_t>> walk;   // (node, next link to follow)
    int32_t counter = 0;
    for (size_t root = 0; root < n; ++root) {
        if (order[root] != kUnseen) continue;
        walk.push_back({static_cast<int32_t>(root), 0});
        while (!walk.empty()) {
            auto [node, edge] = walk.back();
            const size_t u = static_cast<size_t>(node);
            // Edge 0 means the node has just reached the top of walk for the first time, so it is
            // numbered and opened here.
            if (edge == 0) {
                order[u] = low[u] = counter++;
                component.push_back(node);
                onStack[u] = true;
            }
            if (edge < next[u].size()) {
                walk.back().second = edge + 1;
                const size_t to = static_cast<size_t>(next[u][edge]);
                if (to == u) onCycle[u] = true;
                // A link to an unvisited node descends into it. A link to a node still open lowers
                // low. A link into an already closed component is ignored, since no cycle can pass
                // through it.
                if (order[to] == kUnseen) walk.push_back({static_cast<int32_t>(to), 0});
                else if (onStack[to]) low[u] = std::min(low[u], order[to]);
                continue;
            }
            // Once all of a node's links are followed, its low passes to the node that descended
            // into it, the step a recursive version would take on return.
            walk.pop_back();
            if (!walk.empty()) {
                const size_t parent = static_cast<size_t>(walk.back().first);
                low[parent] = std::min(low[parent], low[u]);
            }
            // Only a node whose low equals its own number roots a component; any other node stays
            // in component for an ancestor to close.
            if (low[u] != order[u]) continue;
            // u is the root of a component: pop it.
            size_t first = component.size();
            do --first;
            while (component[first] != node);
            // Example: links 0 -> 1 and 1 -> 0 close one component of two nodes, so both are
            // marked. A component of one node is marked only through a self-link.
            const bool cycle = component.size() - first > 1;
            for (size_t k = first; k < component.size(); ++k) {
                const size_t member = static_cast<size_t>(component[k]);
                onStack[member] = false;
                if (cycle) onCycle[member] = true;
            }
            component.resize(first);
        }
    }
    return onCycle;
}

bool linksHaveCycle(const LinkLists& next) {
    const std::vector<bool> onCycle = nodesOnCycles(next);
    // An empty list gives false.
    return std::find(onCycle.begin(), onCycle.end(), true) != onCycle.end();
}
