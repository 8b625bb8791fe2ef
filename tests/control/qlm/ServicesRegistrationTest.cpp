#include "ControlTestSupport.h"

#include "package/content/Options.h"
#include "control/qlm/behaviors/DataFactories.h"
#include "control/qlm/behaviors/DataNotifier.h"
#include "control/qlm/packages/DummyFeatureUpdater.h"
#include "control/qlm/behaviors/RetrieveDependencies.h"
#include "control/qlm/behaviors/SyncBehaviors.h"
#include "control/qlm/behaviors/SyncCompInstance.h"

using namespace Zelk::QLMDataControl;
using namespace Zelk::QLMDataControl::Behavior;
using VornikTest::ControlTest;

TEST_F(ControlTest, TheNotifierRunsTheNineFactoriesInOrder)
{
    const auto notifier = Zelk::Core::ComponentsTable::get<DataNotifier>();
    ASSERT_TRUE(notifier);
    const auto& functors = notifier->getFunctors();
    ASSERT_EQ(functors.size(), 9u);
    const std::vector<bool> kinds{
        dynamic_cast<DataDynamicFactory<SyncCompInstance>*>(functors[0].get()) != nullptr,
        dynamic_cast<DataDynamicFactory<SyncFunctionInstance>*>(functors[1].get()) != nullptr,
        dynamic_cast<DataStaticFactory<SyncGraphRootOutput>*>(functors[2].get()) != nullptr,
        dynamic_cast<DataStaticFactory<SyncFunctionType>*>(functors[3].get()) != nullptr,
        dynamic_cast<DataStaticFactory<SyncGraphPrimaryInput>*>(functors[4].get()) != nullptr,
        dynamic_cast<DataDynamicFactory<RetrieveCompFilterDependency>*>(functors[5].get()) != nullptr,
        dynamic_cast<DataDynamicFactory<RetrieveCompInputBridgeDependency>*>(functors[6].get()) != nullptr,
        dynamic_cast<DataDynamicFactory<RetrieveCompInstanceDependency>*>(functors[7].get()) != nullptr,
        dynamic_cast<DataDynamicFactory<RetrieveFunctionInstanceDependency>*>(functors[8].get()) != nullptr,
    };
    EXPECT_EQ(kinds, std::vector<bool>(9, true));
}

TEST(FeatureUpdater, AcceptsOnlyListedNamesWhateverTheVersion)
{
    Zelk::QLMData::Content::Option option;
    const auto answer = [&option](DummyFeatureUpdater& updater, const char* name, const char* version) {
        option.name.setValueWithoutHistory(name);
        option.value.setValueWithoutHistory(version);
        return updater.checkFeature(option);
    };
    DummyFeatureUpdater none({});
    EXPECT_EQ(answer(none, "", "1"), IFeatureUpdater::NotMine);
    EXPECT_EQ(answer(none, "engine", "1"), IFeatureUpdater::NotMine);
    DummyFeatureUpdater listed({"engine"});
    EXPECT_EQ(answer(listed, "engine", "1"), IFeatureUpdater::Supported);
    EXPECT_EQ(answer(listed, "engine", "99"), IFeatureUpdater::Supported);
    EXPECT_EQ(answer(listed, "Engine", "1"), IFeatureUpdater::NotMine);
    EXPECT_TRUE(listed.name().isEmpty());
}
