#include "tests/engine/Event/Model/ClassTestSupport.h"
#include "tests/engine/Event/Model/EventModelTestSupport.h"
#include "tests/support/LogCapture.h"

#include "engine/Core/ObjectRegistry.h"
#include "engine/Event/Binding/ExecutionUnit.h"
#include "engine/Event/Binding/FullWildcardState.h"
#include "engine/Event/Model/UnitContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		// A pure node type with fixed pins that refreshes when attribute `watched` changes.
		class WildcardWatchEntry final : public RegistryEntry
		{
		public:
			WildcardWatchEntry(Declaration declaration, std::uint8_t watched) : RegistryEntry(TargetType::Const, std::move(declaration), watched, false) {}

			bool CanAdd(const UnitContext&) const override { return true; }
			void CheckIsValidAt(ValidityContext&) const override {}

		private:
			Declaration GenerateDeclaration() const override { return GetDeclaration(); }
			void OnCompile(CompilationContext&) const override {}
		};

		// The graph's connections, found by scanning the unit.
		sys::Generator<WildcardConnection> wildcardTestConnections(const ExecutionUnit* unit, Command* node, WildcardTargetPin pin)
		{
			if (pin.IsAttribute())
			{
				const core::InputTarget target = node->GetReturnTarget(pin.slot);
				if (Command* feeder = unit->FindNode(target.m_node))
					co_yield WildcardConnection{feeder, {target.m_pin, WildcardTargetPin::RETURN}};
				co_return;
			}
			for (const auto& [uid, reader] : unit->GetNodes())
				for (std::uint8_t slot = 0; slot < reader->GetAttributes().Size(); ++slot)
					if (reader->GetReturnTarget(slot) == node->MakeTarget(pin.slot))
						co_yield WildcardConnection{reader.Get(), {slot, WildcardTargetPin::ATTRIBUTE}};
		}

		const core::TypeId WILDCARD_OBJECT_A(core::VariableType::Object, 3);
		const core::TypeId WILDCARD_OBJECT_B(core::VariableType::Object, 4);

		class WildcardUnitTest : public ClassWorld
		{
		protected:
			static sys::SharedPtr<RegistryEntry> Entry(std::u16string name, Declaration::Attributes in, Declaration::Returns out,
				std::uint8_t watched = RegistryEntry::NO_WATCHED_SLOT)
			{
				return sys::SharedPtr<RegistryEntry>(
					new WildcardWatchEntry(Declaration::CreateConst(std::move(name), std::move(in), std::move(out)), watched));
			}
			static Declaration::Returns Out(core::TypeId type) { return returns(ReturnDeclaration(u"Out", type, false)); }
			static Declaration::Attributes In(core::TypeId type) { return attributes(attribute(u"In", type)); }

			// A node of the entry under the UID in the class's main unit.
			Command& Add(const sys::SharedPtr<RegistryEntry>& entry, std::uint32_t uid)
			{
				sys::Pointer<Command> command = makeCommand(*entry);
				command->SetUID(uid);
				return m_pClass->GetMainExecutionUnit().AddNode(std::move(command));
			}
			static void Connect(Command& reader, std::uint8_t slot, const Command& feeder, std::uint8_t returnSlot = 0)
			{
				reader.SetReturnTarget(slot, feeder.MakeTarget(returnSlot));
			}

			bool Resolve(std::vector<Command*> pending)
			{
				changes.clear();
				const UnitContext unit(*m_pClass, false);
				return evaluateAndUpdateFullState(unit, engineContext(), pending, [this](Command& node) { ++changes[node.GetUID()]; });
			}

			void SetUp() override { m_pClass = &MakeClass(u"WildcardGraph"); }

			sys::SharedPtr<RegistryEntry> pass = Entry(u"Pass", In(WILDCARD), Out(WILDCARD));
			sys::SharedPtr<RegistryEntry> intSource = Entry(u"IntSource", {}, Out(INT));
			sys::SharedPtr<RegistryEntry> intSink = Entry(u"IntSink", In(INT), {});
			sys::SharedPtr<RegistryEntry> objectSource = Entry(u"ObjectSource", {}, Out(WILDCARD_OBJECT_A));
			sys::SharedPtr<RegistryEntry> objectSink = Entry(u"ObjectSink", In(WILDCARD_OBJECT_B), {});
			sys::SharedPtr<RegistryEntry> watcher = Entry(u"Watcher", In(WILDCARD), {}, 0);
			// Pins that are not wildcards stay out of the group: its index is an Int, its items a wildcard.
			sys::SharedPtr<RegistryEntry> pick = Entry(u"Pick", attributes(attribute(u"Items", WILDCARD), attribute(u"Index", INT)), Out(WILDCARD));
			std::map<std::uint32_t, int> changes;
			Instance* m_pClass = nullptr;
		};
	}

	TEST_F(WildcardUnitTest, ConnectedWildcardsSettleOnTheDeclaredType)
	{
		const std::uint32_t fullyEmpty = core::TypeId().AsInt();
		EXPECT_EQ(fullyEmpty, 0xFFFF1FF0u);

		// An unconnected wildcard: a group of one without constraints.
		Command& alone = Add(pass, 1);
		EXPECT_TRUE(Resolve({&alone}));
		EXPECT_EQ(alone.GetWildcardType().AsInt(), fullyEmpty);
		EXPECT_TRUE(changes.empty());

		// Int → first → second, and a declared Int sink behind them.
		Command& source = Add(intSource, 10);
		Command& first = Add(pass, 11);
		Command& second = Add(pass, 12);
		Command& sink = Add(intSink, 13);
		Connect(first, 0, source);
		Connect(second, 0, first);
		Connect(sink, 0, second);
		EXPECT_TRUE(Resolve({&first, &second}));
		EXPECT_EQ(first.GetWildcardType(), INT);
		EXPECT_EQ(second.GetWildcardType(), INT);
		EXPECT_EQ(changes, (std::map<std::uint32_t, int>{{11, 1}, {12, 1}}));

		// Only a node whose type changes is reported.
		first.SetWildcardType(WILDCARD);
		EXPECT_TRUE(Resolve({&first, &second}));
		EXPECT_EQ(first.GetWildcardType(), INT);
		EXPECT_EQ(changes, (std::map<std::uint32_t, int>{{11, 1}}));

		// A pin that is not a wildcard does not join the group.
		Command& floatItems = Add(pass, 20);
		floatItems.SetWildcardType(FLOAT);
		Command& picker = Add(pick, 21);
		Connect(picker, 0, floatItems);
		Connect(picker, 1, source);
		EXPECT_TRUE(Resolve({&picker}));
		EXPECT_EQ(picker.GetWildcardType(), FLOAT);
	}

	TEST_F(WildcardUnitTest, AGroupWithoutACommonTypeFailsAndTheOthersStillSettle)
	{
		Command& objects = Add(objectSource, 1);
		Command& between = Add(pass, 2);
		Command& sink = Add(objectSink, 3);
		Connect(between, 0, objects);
		Connect(sink, 0, between);
		Command& ints = Add(intSource, 4);
		Command& other = Add(pass, 5);
		Connect(other, 0, ints);

		EXPECT_FALSE(Resolve({&between, &other}));
		EXPECT_FALSE(between.GetWildcardType().IsValid());
		EXPECT_EQ(other.GetWildcardType(), INT);
	}

	TEST_F(WildcardUnitTest, AChangeQueuesTheWatchingReaderOnce)
	{
		for (const bool dirtyBefore : {false, true})
		{
			SCOPED_TRACE(dirtyBefore ? "reader dirty before" : "reader clean before");
			Command& source = Add(intSource, 1);
			Command& between = Add(pass, 2);
			Command& reader = Add(watcher, 3);
			Connect(between, 0, source);
			Connect(reader, 0, between);
			// The reader's wildcard is settled already: only the queue brings it back.
			reader.SetWildcardType(INT);
			std::vector<Command*> pending{&between};
			if (dirtyBefore)
			{
				reader.MarkDirty();
				pending.push_back(&reader);
			}
			// The reader's input is asked for once by the walk and once each time the reader is taken from the queue.
			int readerVisits = 0;
			const ExecutionUnit& graph = m_pClass->GetMainExecutionUnit();
			const auto connections = [&](Command& node, WildcardTargetPin pin)
			{
				readerVisits += &node == &reader && pin.IsAttribute();
				return wildcardTestConnections(&graph, &node, pin);
			};
			changes.clear();
			const UnitContext unit(*m_pClass, false);
			EXPECT_TRUE(evaluateAndUpdateFullState(unit, engineContext(), pending, connections, [this](Command& node) { ++changes[node.GetUID()]; },
				core::TypeId()));
			EXPECT_TRUE(pending.empty());
			EXPECT_FALSE(reader.IsDirty());
			EXPECT_EQ(readerVisits, 2);
			EXPECT_EQ(changes, (std::map<std::uint32_t, int>{{2, 1}}));
			m_pClass->GetMainExecutionUnit().Clear();
		}
	}

	namespace
	{
		// An object kind with sub-types: Base, Left and Right derived from Base, Other beside them.
		struct WildcardShape
		{
		};
		struct WildcardShapes
		{
			core::TypeId plain;
			std::uint16_t base, left, right, other;
			core::TypeId Of(std::uint16_t subType) const { return plain.AsSubType(subType); }
		};
		const WildcardShapes& wildcardShapes()
		{
			static const WildcardShapes shapes = []
			{
				core::ObjectRegistry::RegisterType<WildcardShape>(u"WildcardShape", true);
				WildcardShapes ids;
				ids.plain = core::TypeId(core::VariableType::Object, core::ObjectHelper<WildcardShape>::GetStaticType());
				ids.base = core::ObjectRegistry::RegisterSubType<WildcardShape>(u"Base", u"", core::ClassUsage::Default, u"Base");
				ids.left = core::ObjectRegistry::RegisterSubType<WildcardShape>(u"Left", u"Base", core::ClassUsage::Default, u"Left");
				ids.right = core::ObjectRegistry::RegisterSubType<WildcardShape>(u"Right", u"Base", core::ClassUsage::Default, u"Right");
				ids.other = core::ObjectRegistry::RegisterSubType<WildcardShape>(u"Other", u"", core::ClassUsage::Default, u"Other");
				return ids;
			}();
			return shapes;
		}
	}

	// The candidates: (type, met at an attribute, declared by a pin rather than held by a node).
	TEST_F(WildcardUnitTest, TheTypeChosenForAGroup)
	{
		const WildcardShapes& shape = wildcardShapes();
		const auto declared = [](core::TypeId type, bool isAttribute) { return std::pair{type, std::pair{isAttribute, true}}; };
		const auto held = [](core::TypeId type, bool isAttribute) { return std::pair{type, std::pair{isAttribute, false}}; };
		struct Row
		{
			const char* what;
			std::vector<std::pair<core::TypeId, std::pair<bool, bool>>> candidates;
			std::optional<core::TypeId> expected;
		};
		const Row rows[] = {
			{"no candidates: the wildcard type", {}, core::TypeId()},
			{"one held type", {held(FLOAT, true)}, FLOAT},
			{"one declared type", {declared(INT, false)}, INT},
			{"declared decides alone", {declared(INT, false), held(FLOAT, true), held(FLOAT, false)}, INT},
			{"declared on both sides", {declared(INT, false), declared(INT, true)}, INT},
			{"declared plain types differ", {declared(INT, false), declared(FLOAT, true)}, std::nullopt},
			{"object kinds differ", {declared(WILDCARD_OBJECT_A, false), declared(WILDCARD_OBJECT_B, true)}, std::nullopt},
			{"sources Left and Right: their ancestor", {declared(shape.Of(shape.left), false), declared(shape.Of(shape.right), false)}, shape.Of(shape.base)},
			{"sources Left and Right, a node holding Base", {declared(shape.Of(shape.left), false), declared(shape.Of(shape.right), false),
				held(shape.Of(shape.base), true)}, shape.Of(shape.base)},
			{"source Left, a node holding Right: not a base of Left", {declared(shape.Of(shape.left), false), held(shape.Of(shape.right), true)},
				shape.Of(shape.left)},
			{"source Left, consumer Base: Left", {declared(shape.Of(shape.left), false), declared(shape.Of(shape.base), true)}, shape.Of(shape.left)},
			{"source Left, consumer Right: none", {declared(shape.Of(shape.left), false), declared(shape.Of(shape.right), true)}, std::nullopt},
			{"source Left, consumer Other: none", {declared(shape.Of(shape.left), false), declared(shape.Of(shape.other), true)}, std::nullopt},
			{"consumers Base and Left: their denominator", {declared(shape.Of(shape.base), true), declared(shape.Of(shape.left), true)},
				shape.Of(shape.left)},
			{"consumer Base, a node holding Right: kept", {declared(shape.Of(shape.base), true), held(shape.Of(shape.right), false)},
				shape.Of(shape.right)},
			{"held only: Int twice beats Float once", {held(INT, true), held(INT, false), held(FLOAT, true)}, INT},
			{"held only: Float twice beats Int once", {held(FLOAT, true), held(FLOAT, false), held(INT, true)}, FLOAT},
		};
		for (const Row& row : rows)
		{
			SCOPED_TRACE(row.what);
			impl::WildcardConstraints candidates;
			for (const auto& [type, flags] : row.candidates)
				candidates[{type.AsInt(), flags.first}] = {type, flags.second};
			const std::optional<core::TypeId> chosen = chooseWildcardType(candidates);
			ASSERT_EQ(chosen.has_value(), row.expected.has_value());
			if (chosen)
			{
				EXPECT_EQ(chosen->AsInt(), row.expected->AsInt());
			}
		}
	}

	// Far more nodes than a one-byte count holds: all of them join the group.
	TEST_F(WildcardUnitTest, AChainOfThreeHundredWildcardNodesResolves)
	{
		Command& source = Add(intSource, 1);
		std::vector<Command*> chain;
		const Command* previous = &source;
		for (std::uint32_t uid = 2; uid < 302; ++uid)
		{
			Command& node = Add(pass, uid);
			Connect(node, 0, *previous);
			chain.push_back(&node);
			previous = &node;
		}
		EXPECT_TRUE(Resolve(chain));
		EXPECT_TRUE(std::all_of(chain.begin(), chain.end(), [](const Command* node) { return node->GetWildcardType() == INT; }));
		EXPECT_EQ(changes.size(), 300u);
	}

	TEST_F(WildcardUnitTest, NodeByNodeResolutionFollowsFeedersAndEndsOnCycles)
	{
		ExecutionUnit& unit = m_pClass->GetMainExecutionUnit();
		Command& source = Add(intSource, 1);
		Command& first = Add(pass, 2);
		Command& second = Add(pass, 3);
		Connect(first, 0, source);
		Connect(second, 0, first);
		// Two nodes that feed each other.
		Command& left = Add(pass, 4);
		Command& right = Add(pass, 5);
		Connect(left, 0, right);
		Connect(right, 0, left);
		// A feeder that is not in the unit.
		Command& orphan = Add(pass, 6);
		orphan.SetReturnTarget(0, core::InputTarget(99, 0));

		vl::test::LogCapture log;
		unit.ResolveWildcards();
		EXPECT_EQ(first.GetWildcardType(), INT);
		EXPECT_EQ(second.GetWildcardType(), INT);
		EXPECT_FALSE(left.GetWildcardType().IsValid());
		EXPECT_FALSE(right.GetWildcardType().IsValid());
		EXPECT_FALSE(orphan.GetWildcardType().IsValid());
		ASSERT_EQ(log.Entries().size(), 1u);
		EXPECT_EQ(log.Entries()[0].message, "Failed to resolve wildcards for command 'Pass' with UID 6. Target command 99 was not found.");
		EXPECT_EQ(unit.GetRealReturnTarget(core::InputTarget(2, 0)), core::InputTarget(2, 0));
	}

	TEST_F(WildcardUnitTest, CopiesBelongToNoClassAndAssignmentAnnouncesToTheFormerOwner)
	{
		struct AnnouncingUnit : ExecutionUnit
		{
			void OnAddNode(Command& command) override { announced.emplace_back(command.GetUID(), GetInstance()); }
			std::vector<std::pair<std::uint32_t, const Instance*>> announced;
		};
		Add(pass, 7);
		const ExecutionUnit& source = m_pClass->GetMainExecutionUnit();
		const ExecutionUnit copy(source);
		EXPECT_EQ(copy.GetInstance(), nullptr);
		ASSERT_NE(copy.FindNode(7), nullptr);
		EXPECT_NE(copy.FindNode(7), source.FindNode(7));

		AnnouncingUnit target;
		target.SetInstance(m_pClass);
		static_cast<ExecutionUnit&>(target) = source;
		EXPECT_EQ(target.announced, (std::vector<std::pair<std::uint32_t, const Instance*>>{{7, m_pClass}}));
		EXPECT_EQ(target.GetInstance(), nullptr);
		EXPECT_NE(target.FindNode(7), nullptr);
	}
}
