// Composite classes: usage, base binding before and after the base is
// initialised, refused base cycles, sub-type registration in base order,
// and the declaration and composites made from the script class.

#include "engine/Core/BaseTypeRegistry.h"
#include "engine/Core/Object.h"
#include "engine/Core/ObjectRegistry.h"
#include "engine/Entity/Data/CompositeClass.h"
#include "engine/Entity/Data/CompositeReference.h"
#include "engine/Entity/Data/CompositeRegistry.h"
#include "engine/Entity/Data/EventComposite.h"
#include "engine/Event/Model/IO.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/Method.h"
#include "engine/Event/Model/ObjectAccess.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Model/Variable.h"
#include "sdk/File/FileStreamStore.h"
#include "tests/engine/Event/Model/ClassTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace vl;
using vl::ecs::CompositeClass;
using vl::ecs::CompositeClassAssetIO;

namespace
{
	class CompositeClassTest : public vl::event::test::ClassWorld
	{
	protected:
		static void SetUpTestSuite()
		{
			ClassWorld::SetUpTestSuite();
			core::ObjectRegistry::RegisterType<CompositeClass>(u"CompositeClass", true);
		}

		// A class asset with a UID of its own, set up as the asset system does.
		sys::SharedPtr<CompositeClass> Make(const std::u16string& name, bool initialize = true)
		{
			static std::uint64_t s_nextUID = 0xCC00;
			sys::SharedPtr<CompositeClass> made(new CompositeClass());
			made->GetAssetData().Setup(name, name + u".composite", u"Game\\Composites\\" + name + u".composite");
			made->SetUID(++s_nextUID);
			if (initialize)
				made->Initialize();
			m_vMade.push_back(made);
			return made;
		}

		// The script registry holds a class's asset while the class is registered: unloaded as the asset system does.
		void TearDown() override
		{
			for (const sys::SharedPtr<CompositeClass>& made : m_vMade)
				made->UnloadInstance();
			m_vMade.clear();
			ClassWorld::TearDown();
		}

		static std::uint8_t ClassType() { return core::ObjectHelper<CompositeClass>::GetStaticType(); }
		// The usage a sub-type entry holds, as the object registry hands it to tools.
		static std::optional<core::ClassUsage> EntryUsage(std::uint8_t type, const CompositeClass& compositeClass)
		{
			const std::uint16_t id = core::ObjectRegistry::GetSubTypeId(type, compositeClass.GetUIDString());
			std::vector<const core::ObjectRegistry::SubtypeRequestResult*> open;
			const auto state = core::ObjectRegistry::QueryFullSubTypeState(type, true);
			for (const auto& result : state)
				open.push_back(&result);
			while (!open.empty())
			{
				const core::ObjectRegistry::SubtypeRequestResult* result = open.back();
				open.pop_back();
				if (result->m_pEntry && result->m_pEntry->m_id == id)
					return result->m_pEntry->m_usage;
				for (const auto& child : result->m_vChildren)
					open.push_back(&child);
			}
			return std::nullopt;
		}
		static std::uint8_t ReferenceType() { return core::ObjectHelper<ecs::CompositeReference>::GetStaticType(); }

		std::vector<sys::SharedPtr<CompositeClass>> m_vMade;
		event::IO m_io;
		ecs::CompositeRegistry m_registry;
		CompositeClassAssetIO m_assetIO{m_registry, m_io};
	};
}

TEST_F(CompositeClassTest, ActiveUsageFollowsUsageAndAbstractScriptClasses)
{
	const struct
	{
		core::ClassUsage usage;
		bool pureVirtual;
		core::ClassUsage active;
	} rows[] = {
		{core::ClassUsage::Default, false, core::ClassUsage::Default},
		{core::ClassUsage::Default, true, core::ClassUsage::Abstract},
		{core::ClassUsage::Abstract, false, core::ClassUsage::Abstract},
		{core::ClassUsage::Final, true, core::ClassUsage::Final},
	};
	for (const auto& row : rows)
	{
		sys::SharedPtr<CompositeClass> lamp = Make(u"Lamp");
		if (row.pureVirtual)
			lamp->GetInstance().AddMethod(u"Shine", false, event::MethodType::PureVirtual);
		lamp->SetUsage(row.usage);
		EXPECT_EQ(lamp->GetActiveUsage(), row.active);
		EXPECT_EQ(lamp->IsAbstract(), row.active == core::ClassUsage::Abstract || row.pureVirtual);
		EXPECT_EQ(lamp->IsFinal(), row.usage == core::ClassUsage::Final);
		// The usage reaches the script class.
		EXPECT_EQ(lamp->GetInstance().GetUsage(), row.usage);
	}
	EXPECT_EQ(CompositeClass::GetStaticDeclaration().GetName(), sys::WStringView(u"CompositeClass"));
	EXPECT_EQ(CompositeClass::GetOwnerType(), ReferenceType());
}

TEST_F(CompositeClassTest, BaseBindsAtOnceOrWhenItIsInitialisedExactlyOnce)
{
	// Loaded before: bound at once.
	sys::SharedPtr<CompositeClass> device = Make(u"Device");
	sys::SharedPtr<CompositeClass> lamp = Make(u"Lamp");
	lamp->SetBase(device);
	EXPECT_EQ(lamp->GetInstance().GetBase(), &device->GetInstance());

	// Loaded after: bound when the base's Initialize emits, once.
	sys::SharedPtr<CompositeClass> machine = Make(u"Machine", false);
	sys::SharedPtr<CompositeClass> press = Make(u"Press");
	press->SetBase(machine);
	press->SetBase(machine);
	EXPECT_EQ(press->GetInstance().GetBase(), nullptr);
	EXPECT_EQ(machine->m_onInitialized.Size(), 1u);
	machine->Initialize();
	EXPECT_EQ(press->GetInstance().GetBase(), &machine->GetInstance());
	EXPECT_TRUE(machine->m_onInitialized.IsEmpty());
}

TEST_F(CompositeClassTest, BaseChainLeadingBackIsRefusedAndTheClassKeepsNoBase)
{
	sys::SharedPtr<CompositeClass> first = Make(u"First");
	sys::SharedPtr<CompositeClass> second = Make(u"Second");
	sys::SharedPtr<CompositeClass> third = Make(u"Third");
	second->SetBase(first);
	third->SetBase(second);
	first->SetBase(third);
	EXPECT_EQ(first->GetBase(), nullptr);
	EXPECT_EQ(first->GetInstance().GetBase(), nullptr);
	EXPECT_EQ(third->GetBase(), second.Get());
	first->SetBase(first);
	EXPECT_EQ(first->GetBase(), nullptr);
	// Sub-type registration ends on the refused chain.
	EXPECT_NE(CompositeClassAssetIO::RegisterSubTypes(*third), core::NO_SUB_TYPE);
	CompositeClassAssetIO::UnregisterSubTypes(*third);
	CompositeClassAssetIO::UnregisterSubTypes(*second);
	CompositeClassAssetIO::UnregisterSubTypes(*first);
}

TEST_F(CompositeClassTest, PreLoadRegistersTheBaseFirstAndNamesItsKeyAsParent)
{
	sys::SharedPtr<CompositeClass> a = Make(u"A");
	sys::SharedPtr<CompositeClass> b = Make(u"B");
	b->SetBase(a);
	const asset2::BaseAssetIO& io = m_assetIO;
	io.PreLoadAsset(*b, nullptr);
	const std::uint16_t aId = core::ObjectRegistry::GetSubTypeId(ClassType(), a->GetUIDString());
	const std::uint16_t bId = core::ObjectRegistry::GetSubTypeId(ClassType(), b->GetUIDString());
	ASSERT_NE(aId, core::NO_SUB_TYPE);
	ASSERT_NE(bId, core::NO_SUB_TYPE);
	EXPECT_LT(aId, bId);
	EXPECT_TRUE(core::ObjectRegistry::IsSubBaseOf(ClassType(), aId, bId));
	const std::uint16_t aReference = core::ObjectRegistry::GetSubTypeId(ReferenceType(), a->GetUIDString());
	const std::uint16_t bReference = core::ObjectRegistry::GetSubTypeId(ReferenceType(), b->GetUIDString());
	EXPECT_TRUE(core::ObjectRegistry::IsSubBaseOf(ReferenceType(), aReference, bReference));
	EXPECT_EQ(core::BaseTypeRegistry::TypeIdFromString(u"CompositeClass." + b->GetUIDString()),
		core::TypeId(core::VariableType::Object, ClassType(), false, bId));
	EXPECT_EQ(b->GetInstance().GetOwnerType().GetSubType(), bId);
	// Pre-loading A again finds its sub-type.
	io.PreLoadAsset(*a, nullptr);
	EXPECT_EQ(CompositeClassAssetIO::RegisterSubTypes(*a), aId);

	io.UnloadAsset(*b);
	EXPECT_EQ(core::ObjectRegistry::GetSubTypeId(ClassType(), b->GetUIDString()), core::NO_SUB_TYPE);
	EXPECT_EQ(core::ObjectRegistry::GetSubTypeId(ReferenceType(), b->GetUIDString()), core::NO_SUB_TYPE);
	EXPECT_EQ(m_registry.GetDeclaration(b->GetName()), nullptr);
	CompositeClassAssetIO::UnregisterSubTypes(*a);
}

TEST_F(CompositeClassTest, DeclarationHoldsTheClassVariablesAndInitializeMakesANewOne)
{
	sys::SharedPtr<CompositeClass> lamp = Make(u"Lamp");
	event::Instance& instance = lamp->GetInstance();
	instance.AddVariable(sys::Pointer<event::Variable>(
		new event::Variable(u"Power", core::Variable::FromValue(5), event::Visibility::Public, instance)));
	const asset2::BaseAssetIO& io = m_assetIO;
	io.FinalizeAsset(*lamp);
	const ecs::CompositeDeclaration* registered = m_registry.GetDeclaration(u"Lamp");
	ASSERT_NE(registered, nullptr);
	ASSERT_EQ(registered->GetEntries().Size(), 1u);
	EXPECT_EQ(registered->GetEntries()[0].GetName(), sys::WStringView(u"Power"));

	// Composites take the variables' values and keep their own.
	sys::SharedPtr<ecs::BaseComposite> first = registered->CreateComposite();
	sys::SharedPtr<ecs::BaseComposite> second = registered->CreateComposite();
	const auto& power = registered->GetEntries()[0];
	EXPECT_EQ(power.GetValue(*first), core::Variable::FromValue(5));
	power.SetValue(*first, core::Variable::FromValue(9));
	EXPECT_EQ(power.GetValue(*first), core::Variable::FromValue(9));
	EXPECT_EQ(power.GetValue(*second), core::Variable::FromValue(5));
	EXPECT_EQ(power.GetValue(*first->Clone()), core::Variable::FromValue(9));

	// A change of the script class marks the declaration; Initialize drops it.
	EXPECT_TRUE(lamp->GetCompositeDeclaration().IsDirty());
	const_cast<ecs::CompositeDeclaration&>(lamp->GetCompositeDeclaration()).QueryDirty();
	m_registry.UnregisterComposite(lamp->GetCompositeDeclaration());
	lamp->Initialize();
	const ecs::CompositeDeclaration& fresh = lamp->GetCompositeDeclaration();
	EXPECT_TRUE(fresh.IsDirty());
	EXPECT_TRUE(fresh.GetEntries().IsEmpty());
}

TEST_F(CompositeClassTest, LoadingWritesTheActiveUsageIntoBothSubTypes)
{
	// The text reader keeps virtual methods only in classes of an owner type that allows deriving: composite
	// classes are of one, as the entity package files it.
	ASSERT_NE(event::Registry::GetInstanceObjectAccessor(ReferenceType()), nullptr);
	ASSERT_TRUE(event::Registry::IsInheritable(ReferenceType()));

	// The class read is abstract (a pure virtual method) or not; the sub-types were registered before it was read.
	const auto classData = [&](bool pureVirtual)
	{
		sys::SharedPtr<CompositeClass> source = Make(u"Source");
		if (pureVirtual)
			source->GetInstance().AddMethod(u"Shine", false, event::MethodType::PureVirtual);
		file::OutFileStreamStoreMemory out(false);
		m_io.SaveDataBinary(out, source->GetInstance());
		return std::make_pair(out.GetData().ToString(), m_io.SaveData(source->GetInstance()));
	};
	const struct
	{
		core::ClassUsage usage;
		bool pureVirtual;
		bool text;
		core::ClassUsage active;
	} rows[] = {
		{core::ClassUsage::Default, false, false, core::ClassUsage::Default},
		{core::ClassUsage::Default, true, false, core::ClassUsage::Abstract},
		{core::ClassUsage::Default, true, true, core::ClassUsage::Abstract},
		{core::ClassUsage::Final, true, false, core::ClassUsage::Final},
	};
	const asset2::BaseAssetIO& io = m_assetIO;
	for (const auto& row : rows)
	{
		SCOPED_TRACE(::testing::Message() << int(row.usage) << (row.pureVirtual ? " pure virtual" : "") << (row.text ? " text" : " binary"));
		const auto [binary, text] = classData(row.pureVirtual);
		sys::SharedPtr<CompositeClass> lamp = Make(u"Lamp");
		lamp->SetUsage(row.usage);
		io.PreLoadAsset(*lamp, nullptr);
		ASSERT_EQ(EntryUsage(ClassType(), *lamp), row.usage);
		if (row.text)
		{
			io.LoadAsset(*lamp, nullptr, sys::StringView(text));
			m_io.HandleFinishLoading();
		}
		else
		{
			file::InFileStream stream{sys::StringView(binary)};
			io.LoadAssetBinary(*lamp, nullptr, stream);
		}
		EXPECT_EQ(EntryUsage(ClassType(), *lamp), row.active);
		EXPECT_EQ(EntryUsage(ReferenceType(), *lamp), row.active);
		EXPECT_EQ(core::ObjectRegistry::IsSubTypeFinal(core::SpecificType(ClassType(), core::ObjectRegistry::GetSubTypeId(ClassType(), lamp->GetUIDString()))),
			row.active == core::ClassUsage::Final);
		CompositeClassAssetIO::UnregisterSubTypes(*lamp);
	}
}
