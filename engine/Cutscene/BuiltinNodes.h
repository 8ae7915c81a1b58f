#pragma once
// The seven kinds of cutscene node the engine itself provides: the two
// entries where a run begins, a timer, a call into the cutscene's script, the
// removal of an actor, a condition gate and a fan-out. Each declares itself
// with GenerateDeclaration; what each does while a cutscene plays joins it
// with the cutscene runtime.

#include "engine/Cutscene/RuntimeNode.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/SharedPtr.h"

namespace vl::ecs
{
	class EntityReference;
}

namespace vl::cutscene
{
	class Registry;

	class EntryNode final : public CutsceneBaseNode<EntryNode>
	{
	public:
		static sys::Pointer<CutsceneNodeDeclaration> GenerateDeclaration();
	};

	class CustomEntryNode final : public CutsceneBaseNode<CustomEntryNode>
	{
	public:
		static sys::Pointer<CutsceneNodeDeclaration> GenerateDeclaration();
	};

	class DelayNode final : public CutsceneUserNode<DelayNode>
	{
	public:
		static sys::Pointer<CutsceneNodeDeclaration> GenerateDeclaration();
		// Seconds.
		float GetDelay() const noexcept { return m_delay; }

	private:
		float m_delay = 0.0f;
	};

	class TriggerNode final : public CutsceneUserNode<TriggerNode>
	{
	public:
		static sys::Pointer<CutsceneNodeDeclaration> GenerateDeclaration();
		bool IsBlocking() const noexcept { return m_blocking; }

	private:
		bool m_blocking = false;
	};

	class RemoveActorNode final : public CutsceneUserNode<RemoveActorNode>
	{
	public:
		RemoveActorNode() noexcept;
		~RemoveActorNode() override;
		static sys::Pointer<CutsceneNodeDeclaration> GenerateDeclaration();
		const ecs::EntityReference* GetActor() const noexcept { return m_pActor.Get(); }

	private:
		// Counted: the node may outlive the last other holder of the reference.
		sys::SharedPtr<ecs::EntityReference> m_pActor;
	};

	class CheckNode final : public CutsceneUserNode<CheckNode>
	{
	public:
		static sys::Pointer<CutsceneNodeDeclaration> GenerateDeclaration();

	private:
		// The condition XOR "InvertCondition".
		bool EvaluateCondition(bool condition) const override { return condition != m_invertCondition; }

		bool m_invertCondition = false;
	};

	class SequenceNode final : public CutsceneUserNode<SequenceNode>
	{
	public:
		static sys::Pointer<CutsceneNodeDeclaration> GenerateDeclaration();
	};

	// The seven kinds under the filter "Base", in the order Entry,
	// CustomEntry, Delay, Trigger, RemoveActor, Check, Sequence.
	void registerBuiltinNodes(Registry& registry);
}
