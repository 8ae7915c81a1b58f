#include "engine/Event/Compile/CompilationErrorContext.h"

#include "engine/Core/BaseTypeRegistry.h"
#include "engine/Core/MapKeyError.h"
#include "engine/Core/Object.h"
#include "engine/Core/TypeRegistry.h"
#include "engine/Core/VariableText.h"
#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Compile/UnitRecord.h"

namespace vl::event
{
	CompilationErrorContext::CompilationErrorContext(const RuntimeCommand& command, UnitRecord& record, const impl::BaseCommandState& state) noexcept
		: BaseOutputCompilationContext(command, *record.pUnit, *record.pInstance, record.pMethod, record.pMethodData), m_pRecord(&record), m_pState(&state)
	{
	}

	sys::WStringView CompilationErrorContext::GetCommandName() const noexcept { return GetCommand().GetName(); }

	bool CompilationErrorContext::IsAnyReturnUsed() const noexcept { return !m_pState->vUsedReturns.IsEmpty(); }

	bool CompilationErrorContext::IsAnyReturnUsedAsRef() const noexcept
	{
		for (const impl::UsedReturn& used : m_pState->vUsedReturns)
			if (used.byReference)
				return true;
		return false;
	}

	bool CompilationErrorContext::IsReturnUsed(std::uint8_t slot) const noexcept
	{
		for (const impl::UsedReturn& used : m_pState->vUsedReturns)
			if (used.slot == slot)
				return true;
		return false;
	}

	bool CompilationErrorContext::IsReturnUsedAsRef(std::uint8_t slot) const noexcept
	{
		for (const impl::UsedReturn& used : m_pState->vUsedReturns)
			if (used.slot == slot)
				return used.byReference != 0;
		return false;
	}

	bool CompilationErrorContext::IsOutputExited(std::uint8_t slot) const
	{
		const CommandAnalysis& analysis = core::impl::findOrThrow(m_pRecord->mAnalysis, &GetCommand());
		return (analysis.vOutputStates.at(slot) & 0xFF) == CommandAnalysis::LEFT_FRAME;
	}

	std::optional<core::ConstVariableView> CompilationErrorContext::QueryAttributeValue(std::uint8_t slot) const
	{
		if (const auto state = queryAttributeValue(m_pRecord->constants, GetCommand(), slot, true))
			return state->GetValue();
		return std::nullopt;
	}

	void CompilationErrorContext::ReportCompileError(CompileError error, CompilerMessage::Pin pin, sys::WStringView text) const
	{
		impl::reportPinMessage(m_pRecord->messages, error, {&GetCommand(), pin.index, 0xFF, pin.kind}, text);
	}

	void CompilationErrorContext::ReportCompileError(CompileError error, sys::WStringView text) const
	{
		impl::reportCommandMessage(m_pRecord->messages, error, &GetCommand(), text);
	}

	void CompilationErrorContext::ReportCompileWarning(CompileWarning warning, CompilerMessage::Pin pin, sys::WStringView text) const
	{
		impl::reportPinWarning(m_pRecord->messages, warning, {&GetCommand(), pin.index, 0xFF, pin.kind}, text);
	}

	void CompilationErrorContext::ReportCompileWarning(CompileWarning warning, sys::WStringView text) const
	{
		impl::reportCommandWarning(m_pRecord->messages, warning, &GetCommand(), text);
	}

	sys::WStringView CompilationErrorContext::ObjectToString(const core::Object& object) const
	{
		return m_pRecord->KeepText(core::objectToString(object));
	}

	sys::WStringView CompilationErrorContext::ObjectTypeToString(std::uint8_t type) { return core::TypeRegistry<core::Object>::GetName(type); }

	sys::WStringView CompilationErrorContext::TypeIdToString(core::TypeId type) { return core::BaseTypeRegistry::TypeIdToString(type); }
}
