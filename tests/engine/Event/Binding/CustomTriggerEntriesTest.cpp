// The node types a script class's custom trigger publishes: the trigger node
// and the local and class-call forms of its call nodes, by trigger kind.

#include "engine/Event/Binding/CustomTriggerEntries.h"
#include "engine/Event/Model/CustomTrigger.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/InstanceEntries.h"
#include "engine/Event/Model/Registry.h"
#include "sdk/System/StringConversion.h"
#include "tests/engine/Event/Model/ClassTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		class CustomTriggerEntriesTest : public ClassWorld
		{
		protected:
			static std::vector<std::u16string> TriggerEntriesOf(const Instance& owner)
			{
				std::vector<std::u16string> names;
				Registry::ForEachEntry(owner.GetFullScope(), [&](const RegistryEntry& entry) {
					if (dynamic_cast<const BaseCustomTriggerCallEntry*>(&entry) || dynamic_cast<const CustomTriggerEntry*>(&entry))
						names.push_back(entry.GetName().ToString());
				});
				std::sort(names.begin(), names.end());
				return names;
			}
		};
	}

	TEST_F(CustomTriggerEntriesTest, EachTriggerKindRegistersItsForms)
	{
		const struct
		{
			const char16_t* className;
			bool isStatic;
			bool interruptible;
			std::vector<std::u16string> names;
			std::uint8_t triggerOutputs;
			// The display name of the class-call Activate node.
			std::u16string classActivate;
		} cases[] = {
			{u"Guard", false, true,
				{u"GetOnAlarmDelegate", u"Guard::GetOnAlarmDelegate", u"Guard::IsOnAlarmActive", u"Guard::OnAlarmActivate", u"Guard::OnAlarmInterrupt",
					u"IsOnAlarmActive", u"OnAlarm", u"OnAlarmActivate", u"OnAlarmInterrupt"},
				2, u"Activate: OnAlarm (Class)"},
			{u"Sentry", false, false,
				{u"GetOnAlarmDelegate", u"IsOnAlarmActive", u"OnAlarm", u"OnAlarmActivate", u"Sentry::GetOnAlarmDelegate", u"Sentry::IsOnAlarmActive",
					u"Sentry::OnAlarmActivate"},
				1, u"Activate: OnAlarm (Class)"},
			{u"Tower", true, false, {u"OnAlarm", u"Tower::GetOnAlarmDelegate", u"Tower::IsOnAlarmActive", u"Tower::OnAlarmActivate"}, 1,
				u"Activate: OnAlarm (Static)"},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(sys::toUtf8(c.className));
			Instance& owner = MakeClass(c.className);
			CustomTrigger& trigger = owner.AddCustomTrigger(u"OnAlarm", c.isStatic, c.interruptible);
			EXPECT_EQ(TriggerEntriesOf(owner), c.names);
			const RegistryEntry* node = Registry::GetEntry(owner.GetFullScope(), u"OnAlarm");
			ASSERT_NE(node, nullptr);
			EXPECT_EQ(node->GetDeclaration().GetOutput().Size(), c.triggerOutputs);
			// Activate carries the blocking and overwrite settings; IsActive is const with one bool.
			const RegistryEntry* activate = Registry::GetEntry(owner.GetFullScope(), makeCustomTriggerActivateName(trigger, true));
			ASSERT_NE(activate, nullptr);
			EXPECT_NE(dynamic_cast<const CustomTriggerActivateCommandData*>(activate->CreateData().Get()), nullptr);
			EXPECT_EQ(static_cast<const BaseCustomTriggerCallEntry&>(*activate).QueryDisplayName(), c.classActivate);
			if (!c.isStatic)
				EXPECT_EQ(static_cast<const BaseCustomTriggerCallEntry&>(*Registry::GetEntry(owner.GetFullScope(), u"OnAlarmActivate")).QueryDisplayName(),
					u"Activate: OnAlarm");
			const RegistryEntry* active = Registry::GetEntry(owner.GetFullScope(), makeCustomTriggerIsActiveName(trigger, true));
			ASSERT_NE(active, nullptr);
			EXPECT_TRUE(active->GetDeclaration().IsConst());
			ASSERT_EQ(active->GetDeclaration().GetReturn().Size(), 1u);

			owner.RemoveCustomTrigger(trigger);
			EXPECT_TRUE(TriggerEntriesOf(owner).empty());
		}
	}
}

namespace vl::event::test
{
	TEST(CustomTriggerActivateDataTest, BothSettingsTravelInCopiesAndDecideEquality)
	{
		CustomTriggerActivateCommandData data;
		EXPECT_FALSE(data.Overwrite);
		EXPECT_FALSE(data.IsBlocking);
		data.Overwrite = true;
		const CustomTriggerActivateCommandData derived = data.GetDerived();
		EXPECT_TRUE(derived.Overwrite);
		EXPECT_FALSE(derived.IsBlocking);
		const sys::Pointer<BaseCommandData> copy = data.Clone();
		EXPECT_TRUE(copy->IsEqual(data));
		EXPECT_EQ(copy->Hash(), data.Hash());
		CustomTriggerActivateCommandData blocking = derived;
		blocking.IsBlocking = true;
		EXPECT_FALSE(blocking.IsEqual(data));
		EXPECT_EQ(data.GetDeclaration().GetName(), sys::WStringView(u"CustomTriggerActivateData"));
	}
}
