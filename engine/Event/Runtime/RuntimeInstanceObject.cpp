#include "engine/Event/Runtime/RuntimeInstanceObject.h"

#include "engine/Core/Object.h"
#include "engine/Event/Log.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Runtime/RuntimeVariable.h"

#include <cstring>
#include <new>

namespace vl::event
{
	namespace
	{
		constexpr std::size_t vTableWordSize = sizeof(void*);

		// Frees a block whose object was never handed out or was destroyed.
		void freeInstanceObjectBlock(void* block) noexcept { ::operator delete(block); }
	}

	RuntimeInstanceObject::RuntimeInstanceObject(const RuntimeInstance& instance, void* owner, const game::SceneContext& context) :
		m_ppTriggerEntries(instance.GetTriggerEntries()),
		m_pContext(&context),
		m_frames(instance.GetMaxYieldingFrames()),
		m_pOwner(owner),
		m_pDefinition(&instance)
	{
	}

	RuntimeInstanceObject::Pointer RuntimeInstanceObject::CreateObject(const RuntimeInstance& instance, const core::Object& owner,
		const game::SceneContext& context, std::uint8_t constructor)
	{
		return CreateObject(instance, owner, context, instance.GetConstructorAddress(constructor));
	}

	RuntimeInstanceObject::Pointer RuntimeInstanceObject::CreateObject(const RuntimeInstance& instance, const core::Object& owner,
		const game::SceneContext& context, CodeEntry constructor)
	{
		const bool hasVTable = instance.HasVTable();
		const std::size_t header = hasVTable ? vTableWordSize : 0;
		char* block = static_cast<char*>(::operator new(header + sizeof(RuntimeInstanceObject) + instance.GetVariableSize()));
		if (hasVTable)
		{
			void* const* table = instance.GetVTable();
			std::memcpy(block, &table, sizeof(table));
		}
		RuntimeInstanceObject* object;
		try
		{
			object = new (block + header) RuntimeInstanceObject(instance, owner.GetObjectPtr(), context);
		}
		catch (...)
		{
			freeInstanceObjectBlock(block);
			throw;
		}
		if (constructor)
		{
			try
			{
				g_interpreter.CallCtor(constructor, object);
			}
			catch (...)
			{
				// The caller gets no object: destroy it without its destructor code.
				object->~RuntimeInstanceObject();
				freeInstanceObjectBlock(block);
				throw;
			}
		}
		return Pointer(object);
	}

	void RuntimeInstanceObject::ObjectDeleter::Delete(RuntimeInstanceObject* object) noexcept
	{
		if (!object)
			return;
		if (const CodeEntry destructor = object->m_pDefinition->GetDestructorAddress())
		{
			try
			{
				g_interpreter.CallCtor(destructor, object);
			}
			catch (const RuntimeException& error)
			{
				// A script mistake must not take the process down; the object goes anyway.
				Log::Error(nullptr, "Exception while invoking entry for object '<UNKNOWN>': {}", error.what());
			}
			catch (const std::exception& error)
			{
				Log::Error(nullptr, "Exception while invoking entry for object '<UNKNOWN>': {}", error.what());
			}
		}
		void* block = object->GetBlock();
		object->~RuntimeInstanceObject();
		freeInstanceObjectBlock(block);
	}

	void* RuntimeInstanceObject::GetBlock() noexcept
	{
		return HasVTable() ? reinterpret_cast<char*>(this) - vTableWordSize : static_cast<void*>(this);
	}

	bool RuntimeInstanceObject::HasVTable() const noexcept
	{
		return m_pDefinition->HasVTable();
	}

	void RuntimeInstanceObject::Finalize()
	{
		m_frames.InterruptAll();
		if (const CodeEntry cleanup = m_pDefinition->GetCleanupAddress())
			g_interpreter.CallCtor(cleanup, this);
	}

	void RuntimeInstanceObject::Recreate(CodeEntry constructor)
	{
		if (const CodeEntry destructor = m_pDefinition->GetDestructorAddress())
			g_interpreter.CallCtor(destructor, this);
		if (constructor)
			g_interpreter.CallCtor(constructor, this);
	}

	bool RuntimeInstanceObject::IsChildOfImpl(const std::uint8_t* wanted, const std::uint8_t* own) noexcept
	{
		if (wanted == own)
			return true;
		return wanted[0] < own[0] && std::memcmp(wanted + 1, own + 1, wanted[0]) == 0;
	}

	bool RuntimeInstanceObject::IsChildOf(const std::uint8_t* typeInformation) const noexcept
	{
		void* const* table;
		std::memcpy(&table, reinterpret_cast<const char*>(this) - vTableWordSize, sizeof(table));
		const std::uint8_t* own = static_cast<const std::uint8_t*>(table[-1]);
		return IsChildOfImpl(typeInformation, own);
	}

	core::ConstVariableView RuntimeInstanceObject::GetOwnerView() const noexcept
	{
		return core::ConstVariableView(&m_pOwner, m_pDefinition->GetOwnerTypeId());
	}

	core::VariableView RuntimeInstanceObject::GetVariable(const RuntimeInstanceVariable& variable) noexcept
	{
		return core::VariableView(GetVariableData() + variable.GetOffset(), variable.GetTypeId());
	}

	core::ConstVariableView RuntimeInstanceObject::GetVariable(const RuntimeInstanceVariable& variable) const noexcept
	{
		return core::ConstVariableView(GetVariableData() + variable.GetOffset(), variable.GetTypeId());
	}

	void RuntimeInstanceObject::SetVariable(const RuntimeInstanceVariable& variable, core::ConstVariableView value)
	{
		variable.CopyToSlot(GetVariableData() + variable.GetOffset(), value);
	}

	void RuntimeInstanceObject::ResetVariable(const RuntimeInstanceVariable& variable)
	{
		variable.ResetSlot(GetVariableData() + variable.GetOffset());
	}

	void RuntimeInstanceObject::ResetVariables()
	{
		for (const RuntimeInstance* instance = m_pDefinition; instance; instance = instance->GetBase())
			for (const RuntimeInstanceVariable& variable : instance->GetInstanceVariables())
				ResetVariable(variable);
	}

	DelegateSlot& RuntimeInstanceObject::GetDelegate(const RuntimeInstanceDelegate& delegate) noexcept
	{
		return *reinterpret_cast<DelegateSlot*>(reinterpret_cast<char*>(this) + delegate.GetOffset());
	}

	const DelegateSlot& RuntimeInstanceObject::GetDelegate(const RuntimeInstanceDelegate& delegate) const noexcept
	{
		return *reinterpret_cast<const DelegateSlot*>(reinterpret_cast<const char*>(this) + delegate.GetOffset());
	}

	void RuntimeInstanceObject::ResetDelegates() noexcept
	{
		for (const RuntimeInstance* instance = m_pDefinition; instance; instance = instance->GetBase())
			for (const RuntimeInstanceDelegate& delegate : instance->GetInstanceDelegates())
				ResetDelegate(delegate);
	}
}
