// The node types a script class's delegate publishes: which exist for
// instance and static delegates, their names, display texts, pins and
// placement, and that unregistering removes exactly these.

#include "engine/Event/Binding/DelegateEntries.h"
#include "engine/Event/Model/CustomTrigger.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/Registry.h"
#include "sdk/System/StringConversion.h"
#include "tests/engine/Event/Model/ClassTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		class DelegateEntriesTest : public ClassWorld
		{
		protected:
			std::vector<std::u16string> EntriesOf(const Instance& owner)
			{
				std::vector<std::u16string> names;
				Registry::ForEachEntry(owner.GetFullScope(), [&](const RegistryEntry& entry) {
					if (dynamic_cast<const BaseDelegateEntry*>(&entry))
						names.push_back(entry.GetName().ToString());
				});
				std::sort(names.begin(), names.end());
				return names;
			}

			const RegistryEntry& EntryNamed(const Instance& owner, const std::u16string& name)
			{
				const RegistryEntry* entry = Registry::GetEntry(owner.GetFullScope(), name);
				if (!entry)
					throw std::runtime_error("no entry " + sys::toUtf8(name));
				return *entry;
			}
		};
	}

	TEST_F(DelegateEntriesTest, InstanceDelegatesGetFiveNodesAndStaticOnesFour)
	{
		Instance& enemy = MakeClass(u"Enemy");
		Delegate& onHit = enemy.AddDelegate(u"OnHit", false);
		Delegate& onSpawn = enemy.AddDelegate(u"OnSpawn", true);
		(void)onSpawn;
		EXPECT_EQ(EntriesOf(enemy), (std::vector<std::u16string>{u"CallOnHit", u"Enemy::BindToOnHit", u"Enemy::BindToOnSpawn", u"Enemy::CallOnHit",
										 u"Enemy::CallOnSpawn", u"Enemy::GetOnHitValues", u"Enemy::GetOnSpawnValues", u"Enemy::UnbindFromOnHit",
										 u"Enemy::UnbindFromOnSpawn"}));

		const struct
		{
			std::u16string name;
			std::u16string display;
			bool instanceAttribute;
			bool shown;
		} cases[] = {
			{u"CallOnHit", u"Call: OnHit", false, true},
			{u"Enemy::CallOnHit", u"Call: OnHit (Class)", true, true},
			{u"Enemy::BindToOnHit", u"BindTo: OnHit (Class)", true, true},
			{u"Enemy::GetOnHitValues", u"GetValues: OnHit (Class)", true, true},
			{u"Enemy::CallOnSpawn", u"Call: OnSpawn (Static)", false, true},
			{u"Enemy::UnbindFromOnSpawn", u"UnbindFrom: OnSpawn (Static)", false, true},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(sys::toUtf8(c.name));
			const auto& entry = static_cast<const BaseDelegateEntry&>(EntryNamed(enemy, c.name));
			EXPECT_EQ(entry.QueryDisplayName(), c.display);
			const auto attributes = entry.GetDeclaration().GetAttributes();
			EXPECT_EQ(!attributes.IsEmpty() && attributes[0].GetName() == sys::WStringView(u"instance"), c.instanceAttribute);
			EXPECT_EQ(entry.CanShow(), c.shown);
		}

		// Bind and unbind take a handler pin with the delegate's arguments; get-values gives one per round.
		EXPECT_EQ(EntryNamed(enemy, u"Enemy::BindToOnHit").GetDeclaration().GetInDelegates().Size(), 1u);
		EXPECT_EQ(EntryNamed(enemy, u"Enemy::GetOnHitValues").GetDeclaration().GetOutput().Size(), 2u);
		EXPECT_NE(dynamic_cast<const DelegateCleanupCommandData*>(EntryNamed(enemy, u"Enemy::BindToOnHit").CreateData().Get()), nullptr);

		enemy.RemoveDelegate(onHit);
		EXPECT_EQ(EntriesOf(enemy), (std::vector<std::u16string>{u"Enemy::BindToOnSpawn", u"Enemy::CallOnSpawn", u"Enemy::GetOnSpawnValues",
										 u"Enemy::UnbindFromOnSpawn"}));
	}
}
