// Which compilation unit a listing line's frame belongs to, and the lines of
// one node in a unit.

#include "engine/Event/Bytecode/SourceLineMapping.h"
#include "engine/Event/Model/Method.h"
#include "engine/Event/Model/UnitContext.h"
#include "tests/engine/Event/Model/ClassTestSupport.h"
#include "tests/engine/Event/Model/EventModelTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace vl::event::test
{
	class SourceScopeMembershipWorld : public ClassWorld
	{
	};

	TEST_F(SourceScopeMembershipWorld, ScopesBelongToTheirUnitAndLinesAreFoundByNode)
	{
		Instance& player = MakeClass(u"Player");
		Method& update = player.AddMethod(u"Update", false, MethodType::Default);
		Method& draw = player.AddMethod(u"Draw", false, MethodType::Default);
		const UnitContext updateUnit(update), drawUnit(draw), mainUnit(player, false), staticUnit(player, true);

		const SourceScope method{u"Game.Player::Update", 1, 0, 0};
		EXPECT_TRUE(method.BelongsTo(updateUnit));
		EXPECT_FALSE(method.BelongsTo(drawUnit));
		EXPECT_FALSE(method.BelongsTo(mainUnit));
		EXPECT_FALSE((SourceScope{u"Other.Player::Update", 1, 0, 0}.BelongsTo(updateUnit)));
		EXPECT_FALSE((SourceScope{u"Game.Player::Update", 2, 0, 0}.BelongsTo(updateUnit)));
		const SourceScope staticMain{u"Game.Player", 0, 1, 0};
		EXPECT_TRUE(staticMain.BelongsTo(staticUnit));
		EXPECT_FALSE(staticMain.BelongsTo(mainUnit));
		EXPECT_FALSE(staticMain.BelongsTo(updateUnit));

		const sys::SharedPtr<TestEntry> entry = TestEntry::MakeFixed(Declaration{});
		sys::Pointer<Command> node = makeCommand(*entry);
		node->SetUID(42);
		sys::Pointer<Command> silent = makeCommand(*entry);
		silent->SetUID(43);

		InstructionSourceList hit, miss;
		hit.PushBack(InstructionCommandSourceMapping{u"Node", 7, 0});
		hit.PushBack(InstructionCommandSourceMapping{u"Node", 42, 0});
		miss.PushBack(InstructionCommandSourceMapping{u"Node", 7, 0});
		SourceLineMapping mapping;
		mapping.SetSourceScope(method);
		mapping.SetSourceMapping({hit.Data(), hit.Size()}); // line 0
		mapping.NextLine();
		mapping.SetSourceMapping({miss.Data(), miss.Size()}); // line 1
		mapping.NextLine();
		mapping.SetSourceMapping({hit.Data(), hit.Size()}); // line 2
		mapping.NextLine();
		mapping.SetSourceScope(SourceScope{u"Game.Player::Draw", 1, 0, 0});
		mapping.SetSourceMapping({hit.Data(), hit.Size()}); // line 3, another unit

		std::vector<unsigned int> lines;
		for (const unsigned int line : mapping.EnumLinesForCommand(*node, updateUnit))
			lines.push_back(line);
		EXPECT_EQ(lines, (std::vector<unsigned int>{0, 2}));
		lines.clear();
		for (const unsigned int line : mapping.EnumLinesForCommand(*silent, updateUnit))
			lines.push_back(line);
		EXPECT_TRUE(lines.empty());
	}
}
