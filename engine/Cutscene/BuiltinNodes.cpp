#include "engine/Cutscene/BuiltinNodes.h"

#include "engine/Core/Variable.h"
#include "engine/Cutscene/Registry.h"
#include "engine/Entity/Runtime/EntityReference.h"

#include <utility>

namespace vl::cutscene
{
	namespace
	{
		using Entries = CutsceneNodeDeclaration::Entries;

		// One entry for kinds with a single attribute of their own.
		Entries builtinOwnEntries(CutsceneNodeAttributeDeclaration&& entry)
		{
			Entries entries;
			entries.EmplaceBack(std::move(entry));
			return entries;
		}
	}

	sys::Pointer<CutsceneNodeDeclaration> EntryNode::GenerateDeclaration()
	{
		return makeNodeDeclaration<EntryNode>(u"Entry", {}, false, false);
	}

	sys::Pointer<CutsceneNodeDeclaration> CustomEntryNode::GenerateDeclaration()
	{
		return makeNodeDeclaration<CustomEntryNode>(u"CustomEntry", {}, false, true);
	}

	sys::Pointer<CutsceneNodeDeclaration> DelayNode::GenerateDeclaration()
	{
		return makeNodeDeclaration<DelayNode>(u"Delay", builtinOwnEntries(makeNodeAttribute(u"Delay", &DelayNode::m_delay)), true, true);
	}

	sys::Pointer<CutsceneNodeDeclaration> TriggerNode::GenerateDeclaration()
	{
		return makeNodeDeclaration<TriggerNode>(u"Trigger",
			builtinOwnEntries(makeNodeAttribute(u"Blocking", &TriggerNode::m_blocking,
				core::BaseAttributeEntry::TypeParam(core::Variable::FromValue(true)))),
			true, true);
	}

	RemoveActorNode::RemoveActorNode() noexcept = default;
	RemoveActorNode::~RemoveActorNode() = default;

	sys::Pointer<CutsceneNodeDeclaration> RemoveActorNode::GenerateDeclaration()
	{
		return makeNodeDeclaration<RemoveActorNode>(u"RemoveActor",
			builtinOwnEntries(makeNodeAttribute(u"Actor", &RemoveActorNode::m_pActor)), true, true);
	}

	sys::Pointer<CutsceneNodeDeclaration> CheckNode::GenerateDeclaration()
	{
		return makeNodeDeclaration<CheckNode>(u"Check",
			builtinOwnEntries(makeNodeAttribute(u"InvertCondition", &CheckNode::m_invertCondition)), true, true);
	}

	sys::Pointer<CutsceneNodeDeclaration> SequenceNode::GenerateDeclaration()
	{
		return makeNodeDeclaration<SequenceNode>(u"Sequence", {}, true, true);
	}

	void registerBuiltinNodes(Registry& registry)
	{
		constexpr sys::WStringView filter = u"Base";
		registerNode(registry, EntryNode::GenerateDeclaration(), filter);
		registerNode(registry, CustomEntryNode::GenerateDeclaration(), filter);
		registerNode(registry, DelayNode::GenerateDeclaration(), filter);
		registerNode(registry, TriggerNode::GenerateDeclaration(), filter);
		registerNode(registry, RemoveActorNode::GenerateDeclaration(), filter);
		registerNode(registry, CheckNode::GenerateDeclaration(), filter);
		registerNode(registry, SequenceNode::GenerateDeclaration(), filter);
	}
}
