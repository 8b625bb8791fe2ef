// Node paths: equal when all three parts name the same objects, and safe once those go.

#include "TestModel.h"

#include "data/object/NodeInstancePath.h"

#include <gtest/gtest.h>

#include <memory>

using namespace TestModel;
using Zelk::Data::NodeInstancePath;

TEST(NodeInstancePath, equalWhenNodeInstancesAndSecondNodeAreTheSame)
{
    Item node(1);
    Item outer(2);
    Item inner(3);
    Item other(4);
    const NodeInstancePath path(&node, {&outer, &inner});
    EXPECT_EQ(path, NodeInstancePath(&node, {&outer, &inner}));
    EXPECT_EQ(NodeInstancePath(path), path);

    EXPECT_FALSE(path == NodeInstancePath(&node));
    EXPECT_FALSE(path == NodeInstancePath(&other, {&outer, &inner}));
    // Outermost first: the order is part of the path.
    EXPECT_FALSE(path == NodeInstancePath(&node, {&inner, &outer}));
    EXPECT_FALSE(path == NodeInstancePath(&node, {&outer, &inner}, &other));
}

TEST(NodeInstancePath, partsReadAsEmptyOnceTheirObjectsAreGone)
{
    auto node = std::make_unique<Item>(1);
    auto instance = std::make_unique<Item>(2);
    const NodeInstancePath path(node.get(), {instance.get()});
    NodeInstancePath copy = path;
    node.reset();
    instance.reset();
    EXPECT_FALSE(copy.node);
    ASSERT_EQ(copy.instancePath.size(), 1u);
    EXPECT_FALSE(copy.instancePath.front());
    EXPECT_FALSE(copy.second);
    EXPECT_EQ(copy, path);
    EXPECT_EQ(copy, NodeInstancePath(nullptr, {nullptr}));
}
