// Chains of links inside a stream: an object's parent objects, the worlds a world instances. A
// chain that leads back to where it started would be followed for ever (an object its own
// ancestor, a world drawn inside itself), so the engine's world reader and the authoring checker
// both refuse one. This is their one search.
#pragma once

#include <cstdint>
#include <vector>

// For each node, the nodes it links to.
using LinkLists = std::vector<std::vector<int32_t>>;

// The parent links of a world's objects, as both variants resolve them: kestrel's parent field
// is an object id and links to every object with that id, marlin's is an object index. -1 links
// nowhere, and so does a value that names no object.
LinkLists parentLinks(const std::vector<int32_t>& ids, const std::vector<int32_t>& parents, bool parentIsIndex);

// Per node, whether it lies on a cycle (a self-link counts). Linear in nodes and links, and
// iterative, so a long chain cannot exhaust the stack.
std::vector<bool> nodesOnCycles(const LinkLists& next);

// Whether any node lies on a cycle.
bool linksHaveCycle(const LinkLists& next);
