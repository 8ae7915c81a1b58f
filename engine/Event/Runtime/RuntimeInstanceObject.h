#pragma once
// One live object of a script class. Its memory block holds, in order, the
// class table pointer (only for classes with virtual methods), the fixed
// part below and the variable data laid out by linking.

#include "engine/Core/VariableView.h"
#include "engine/Event/Runtime/DelegateEntry.h"
#include "engine/Event/Runtime/YieldState.h"
#include "sdk/System/Pointer.h"

#include <cstddef>
#include <cstdint>

namespace vl::core
{
	class Object;
}

namespace vl::game
{
	class SceneContext;
}

namespace vl::event
{
	class RuntimeInstance;
	class RuntimeInstanceVariable;
	class RuntimeInstanceDelegate;

	class RuntimeInstanceObject
	{
	public:
		struct ObjectDeleter
		{
			static void Delete(RuntimeInstanceObject* object) noexcept;
		};
		using Pointer = sys::Pointer<RuntimeInstanceObject, ObjectDeleter>;

		static Pointer CreateObject(const RuntimeInstance& instance, const core::Object& owner, const game::SceneContext& context,
			std::uint8_t constructor);
		static Pointer CreateObject(const RuntimeInstance& instance, const core::Object& owner, const game::SceneContext& context,
			CodeEntry constructor);

		RuntimeInstanceObject(const RuntimeInstanceObject&) = delete;
		RuntimeInstanceObject& operator=(const RuntimeInstanceObject&) = delete;

		void Finalize();
		void Recreate(CodeEntry constructor);
		void Run(float dt) { m_frames.Run(dt); }
		void InterruptAllTrigger() noexcept { m_frames.InterruptAll(); }
		bool IsTriggerActive(std::uint8_t slot) const { return m_frames.IsActive(slot); }

		// Whether the class with the given type information (a length byte,
		// then the path of class identifiers from the root) is this object's
		// class or one of its bases. Needs a class with virtual methods.
		bool IsChildOf(const std::uint8_t* typeInformation) const noexcept;
		static bool IsChildOfImpl(const std::uint8_t* wanted, const std::uint8_t* own) noexcept;

		static std::uint32_t GetContextOffset() noexcept;
		static std::uint32_t GetOwnerOffset() noexcept;
		const game::SceneContext& GetContext() const noexcept { return *m_pContext; }
		const RuntimeInstance& GetDefinition() const noexcept { return *m_pDefinition; }
		YieldStateStorage& GetFrameStorage() noexcept { return m_frames; }
		void* GetOwner() const noexcept { return m_pOwner; }
		bool HasVTable() const noexcept;

		// The owner pointer, typed with the class's owner type.
		core::ConstVariableView GetOwnerView() const noexcept;

		// Variables and delegates of this object's class or one of its bases.
		core::VariableView GetVariable(const RuntimeInstanceVariable& variable) noexcept;
		core::ConstVariableView GetVariable(const RuntimeInstanceVariable& variable) const noexcept;
		void SetVariable(const RuntimeInstanceVariable& variable, core::ConstVariableView value);
		void ResetVariable(const RuntimeInstanceVariable& variable);
		// Every instance variable of the class, then of each base class, gets its default value.
		void ResetVariables();
		DelegateSlot& GetDelegate(const RuntimeInstanceDelegate& delegate) noexcept;
		const DelegateSlot& GetDelegate(const RuntimeInstanceDelegate& delegate) const noexcept;
		void ResetDelegate(const RuntimeInstanceDelegate& delegate) noexcept { GetDelegate(delegate).Clear(); }
		void ResetDelegates() noexcept;

		char* GetVariableData() noexcept { return reinterpret_cast<char*>(this + 1); }
		const char* GetVariableData() const noexcept { return reinterpret_cast<const char*>(this + 1); }

	private:
		RuntimeInstanceObject(const RuntimeInstance& instance, void* owner, const game::SceneContext& context);
		~RuntimeInstanceObject() = default;

		void* GetBlock() noexcept;

		const CodeEntry* m_ppTriggerEntries;
		const game::SceneContext* m_pContext;
		YieldStateStorage m_frames;
		void* m_pOwner;
		const RuntimeInstance* m_pDefinition;

		friend struct RuntimeInstanceObjectLayout;
	};

	struct RuntimeInstanceObjectLayout
	{
		static constexpr std::size_t context = offsetof(RuntimeInstanceObject, m_pContext);
		static constexpr std::size_t frames = offsetof(RuntimeInstanceObject, m_frames);
		static constexpr std::size_t owner = offsetof(RuntimeInstanceObject, m_pOwner);
		static constexpr std::size_t definition = offsetof(RuntimeInstanceObject, m_pDefinition);
	};
	static_assert(RuntimeInstanceObjectLayout::context == 8);
	static_assert(RuntimeInstanceObjectLayout::frames == 16);
	static_assert(RuntimeInstanceObjectLayout::owner == 40);
	static_assert(sizeof(RuntimeInstanceObject) == 56);

	inline std::uint32_t RuntimeInstanceObject::GetContextOffset() noexcept { return RuntimeInstanceObjectLayout::context; }
	inline std::uint32_t RuntimeInstanceObject::GetOwnerOffset() noexcept { return RuntimeInstanceObjectLayout::owner; }
}
