// The one cycle search behind "an object is its own ancestor" and "a world instances itself".
#include <gtest/gtest.h>

#include <vector>

#include "format/links.h"

namespace {

TEST(Links, NodesOnCyclesMarksExactlyTheNodesOfEachLoop) {
    const struct {
        const char* what;
        LinkLists links;
        std::vector<bool> onCycle;
    } cases[] = {
        {"no nodes", {}, {}},
        {"a chain", {{1}, {2}, {}}, {false, false, false}},
        {"a self-link", {{0}, {0}}, {true, false}},
        {"a loop with a tail into it", {{1}, {2}, {1}, {0}}, {false, true, true, false}},
        {"two loops and a bridge", {{1}, {0, 2}, {3}, {2}, {}}, {true, true, true, true, false}},
        {"a diamond is no loop", {{1, 2}, {3}, {3}, {}}, {false, false, false, false}},
        {"several links to one node", {{1, 1}, {0}}, {true, true}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nodesOnCycles(c.links), c.onCycle) << c.what;
        bool any = false;
        for (bool b : c.onCycle) any = any || b;
        EXPECT_EQ(linksHaveCycle(c.links), any) << c.what;
    }
}

TEST(Links, AChainOfAQuarterMillionNodesNeedsNoDeepStack) {
    const int32_t n = 250000;
    LinkLists links(static_cast<size_t>(n));
    for (int32_t i = 0; i + 1 < n; ++i) links[static_cast<size_t>(i)].push_back(i + 1);
    EXPECT_FALSE(linksHaveCycle(links));
    links.back().push_back(n / 2);  // the chain's second half now loops
    const std::vector<bool> onCycle = nodesOnCycles(links);
    EXPECT_FALSE(onCycle[n / 2 - 1]);
    EXPECT_TRUE(onCycle[n / 2]);
    EXPECT_TRUE(onCycle[n - 1]);
}

TEST(Links, ParentsResolveByIdInKestrelAndByIndexInMarlin) {
    // Ids 5, 7, 5, 9: parent 5 names objects 0 and 2; -1 and an unknown id link nowhere.
    const std::vector<int32_t> ids = {5, 7, 5, 9};
    const std::vector<int32_t> parents = {-1, 5, 7, 42};
    EXPECT_EQ(parentLinks(ids, parents, false), (LinkLists{{}, {0, 2}, {1}, {}}));
    // By index: 5 and 42 are beyond the four objects, 7 too; only the -1 is a deliberate "none".
    EXPECT_EQ(parentLinks(ids, {-1, 0, 1, 4}, true), (LinkLists{{}, {0}, {1}, {}}));
    // Object 2 (id 5) has parent 7 (object 1), whose parent 5 is objects 0 and 2: a loop of 1 and 2.
    EXPECT_EQ(nodesOnCycles(parentLinks(ids, parents, false)), (std::vector<bool>{false, true, true, false}));
}

}  // namespace
