#pragma once
// The live static section of one block: its definition, scene context, the
// frames of its static yielding entries and then its static memory. Static
// variables address it by section index and an offset from its start.

#include "engine/Core/VariableView.h"
#include "engine/Event/Runtime/DelegateEntry.h"
#include "engine/Event/Runtime/YieldState.h"
#include "sdk/System/Pointer.h"

#include <cstddef>
#include <cstdint>

namespace vl::game
{
	class SceneContext;
}

namespace vl::event
{
	class StaticSectionData;
	class RuntimeStaticVariable;
	class RuntimeStaticDelegate;
	class RuntimeCustomTrigger;

	class StaticSectionObject
	{
	public:
		struct Deleter
		{
			static void Delete(StaticSectionObject* section) noexcept;
		};
		using Pointer = sys::Pointer<StaticSectionObject, Deleter>;

		static Pointer CreateSection(const StaticSectionData& definition, const game::SceneContext& context);

		StaticSectionObject(const StaticSectionObject&) = delete;
		StaticSectionObject& operator=(const StaticSectionObject&) = delete;

		void Finalize();
		void Reset();
		void Run(float dt) { m_frames.Run(dt); }
		void InterruptAll() noexcept { m_frames.InterruptAll(); }

		static std::uint32_t GetContextOffset() noexcept;
		const game::SceneContext& GetContext() const noexcept { return *m_pContext; }
		void SetContext(const game::SceneContext& context) noexcept { m_pContext = &context; }
		const StaticSectionData& GetDefinition() const noexcept { return *m_pDefinition; }
		LargeYieldStateStorage& GetFrameStorage() noexcept { return m_frames; }
		char* GetMemory() noexcept { return reinterpret_cast<char*>(this + 1); }

		// Static variables and delegates of this section's block; their
		// offsets count from the section's address.
		core::ConstVariableView GetVariable(const RuntimeStaticVariable& variable) const noexcept;
		void SetVariable(const RuntimeStaticVariable& variable, core::ConstVariableView value);
		DelegateSlot& GetDelegate(const RuntimeStaticDelegate& delegate) noexcept;

		// The same on the section in the interpreter's table slot of the
		// record's section index, which must be set.
		static core::ConstVariableView GetGlobalVariable(const RuntimeStaticVariable& variable) noexcept;
		static void SetGlobalVariable(const RuntimeStaticVariable& variable, core::ConstVariableView value);
		static void ResetGlobalVariable(const RuntimeStaticVariable& variable);
		static DelegateSlot& GetGlobalDelegate(const RuntimeStaticDelegate& delegate) noexcept;
		static void ResetGlobalDelegate(const RuntimeStaticDelegate& delegate) noexcept { GetGlobalDelegate(delegate).Clear(); }
		// Stops the trigger's suspended static entry, when it has a section and a slot.
		static void InterruptCustomTrigger(const RuntimeCustomTrigger& trigger) noexcept;

	private:
		StaticSectionObject(const StaticSectionData& definition, const game::SceneContext& context);
		~StaticSectionObject() = default;

		const StaticSectionData* m_pDefinition;
		const game::SceneContext* m_pContext;
		LargeYieldStateStorage m_frames;

		friend struct StaticSectionObjectLayout;
	};

	struct StaticSectionObjectLayout
	{
		static constexpr std::size_t context = offsetof(StaticSectionObject, m_pContext);
		static constexpr std::size_t frames = offsetof(StaticSectionObject, m_frames);
	};
	static_assert(StaticSectionObjectLayout::context == 8);
	static_assert(StaticSectionObjectLayout::frames == 16);
	static_assert(sizeof(StaticSectionObject) == 64);

	inline std::uint32_t StaticSectionObject::GetContextOffset() noexcept { return StaticSectionObjectLayout::context; }
}
