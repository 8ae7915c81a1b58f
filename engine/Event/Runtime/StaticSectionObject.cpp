#include "engine/Event/Runtime/StaticSectionObject.h"

#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "engine/Event/Runtime/RuntimeCustomTrigger.h"

#include "engine/Event/Log.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/RuntimeVariable.h"
#include "engine/Event/Runtime/StaticSectionData.h"

#include <new>

namespace vl::event
{
	StaticSectionObject::StaticSectionObject(const StaticSectionData& definition, const game::SceneContext& context) :
		m_pDefinition(&definition), m_pContext(&context), m_frames(definition.m_staticYieldSlots)
	{
	}

	StaticSectionObject::Pointer StaticSectionObject::CreateSection(const StaticSectionData& definition, const game::SceneContext& context)
	{
		void* block = ::operator new(sizeof(StaticSectionObject) + definition.m_staticMemorySize);
		StaticSectionObject* section;
		try
		{
			section = new (block) StaticSectionObject(definition, context);
		}
		catch (...)
		{
			::operator delete(block);
			throw;
		}
		if (definition.m_pConstruct)
		{
			try
			{
				g_interpreter.CallCtor(definition.m_pConstruct, section);
			}
			catch (...)
			{
				// Not handed out and not counted.
				section->~StaticSectionObject();
				::operator delete(block);
				throw;
			}
		}
		definition.m_liveSections++;
		return Pointer(section);
	}

	void StaticSectionObject::Deleter::Delete(StaticSectionObject* section) noexcept
	{
		if (!section)
			return;
		const StaticSectionData& definition = *section->m_pDefinition;
		if (definition.m_pDestroy)
		{
			try
			{
				g_interpreter.CallCtor(definition.m_pDestroy, section);
			}
			catch (const std::exception& error)
			{
				Log::Error(nullptr, "Exception while invoking entry for object '<UNKNOWN>': {}", error.what());
			}
		}
		section->~StaticSectionObject();
		definition.m_liveSections--;
		::operator delete(section);
	}

	void StaticSectionObject::Finalize()
	{
		m_frames.InterruptAll();
		if (m_pDefinition->m_pFinalize)
			g_interpreter.CallCtor(m_pDefinition->m_pFinalize, this);
	}

	void StaticSectionObject::Reset()
	{
		m_frames.InterruptAll();
		if (m_pDefinition->m_pReset)
			g_interpreter.CallCtor(m_pDefinition->m_pReset, this);
	}

	core::ConstVariableView StaticSectionObject::GetVariable(const RuntimeStaticVariable& variable) const noexcept
	{
		return core::ConstVariableView(reinterpret_cast<const char*>(this) + variable.GetOffset(), variable.GetTypeId());
	}

	void StaticSectionObject::SetVariable(const RuntimeStaticVariable& variable, core::ConstVariableView value)
	{
		variable.CopyToSlot(reinterpret_cast<char*>(this) + variable.GetOffset(), value);
	}

	DelegateSlot& StaticSectionObject::GetDelegate(const RuntimeStaticDelegate& delegate) noexcept
	{
		return *reinterpret_cast<DelegateSlot*>(reinterpret_cast<char*>(this) + delegate.GetOffset());
	}

	core::ConstVariableView StaticSectionObject::GetGlobalVariable(const RuntimeStaticVariable& variable) noexcept
	{
		return g_interpreter.GetStaticSection(variable.GetSectionIndex()).GetVariable(variable);
	}

	void StaticSectionObject::SetGlobalVariable(const RuntimeStaticVariable& variable, core::ConstVariableView value)
	{
		g_interpreter.GetStaticSection(variable.GetSectionIndex()).SetVariable(variable, value);
	}

	void StaticSectionObject::ResetGlobalVariable(const RuntimeStaticVariable& variable)
	{
		SetGlobalVariable(variable, variable.GetVariable());
	}

	DelegateSlot& StaticSectionObject::GetGlobalDelegate(const RuntimeStaticDelegate& delegate) noexcept
	{
		return g_interpreter.GetStaticSection(delegate.GetSectionIndex()).GetDelegate(delegate);
	}

	void StaticSectionObject::InterruptCustomTrigger(const RuntimeCustomTrigger& trigger) noexcept
	{
		// Only a static trigger has a place in a section's frame storage.
		if (!trigger.IsStatic())
			return;
		const StaticVariableOffset& location = trigger.GetStaticLocation();
		g_interpreter.GetStaticFrameStorage(location.GetSection().GetIndex()).Interrupt(location.GetOffset());
	}
}
