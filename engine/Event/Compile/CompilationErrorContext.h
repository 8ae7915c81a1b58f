#pragma once
// The context of a node type's own compile-error checks: the base queries
// of the command, what the unit's analysis knows of it (which returns are
// read, how its outputs end, the constants of its attributes), and the
// reports of errors and warnings located at the command or one of its pins.
// It emits no code.

#include "engine/Core/VariableView.h"
#include "engine/Event/Bytecode/CompilerMessage.h"
#include "engine/Event/Compile/BaseCompilationContext.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <optional>

namespace vl::core
{
	class Object;
}

namespace vl::event
{
	class UnitRecord;

	namespace impl
	{
		struct BaseCommandState;
	}

	class CompilationErrorContext : public BaseOutputCompilationContext
	{
	public:
		CompilationErrorContext(const RuntimeCommand& command, UnitRecord& record, const impl::BaseCommandState& state) noexcept;

		sys::WStringView GetCommandName() const noexcept;

		bool IsAnyReturnUsed() const noexcept;
		bool IsAnyReturnUsedAsRef() const noexcept;
		bool IsReturnUsed(std::uint8_t slot) const noexcept;
		// False when no command reads the return.
		bool IsReturnUsedAsRef(std::uint8_t slot) const noexcept;
		// Whether the path of output `slot` leaves the frame; a command the
		// analysis does not know throws std::out_of_range.
		bool IsOutputExited(std::uint8_t slot) const;
		// The constant of attribute `slot` (broken attributes followed), if it is known.
		std::optional<core::ConstVariableView> QueryAttributeValue(std::uint8_t slot) const;

		// At the pin, or (without a pin) at the command itself.
		void ReportCompileError(CompileError error, CompilerMessage::Pin pin, sys::WStringView text) const;
		void ReportCompileError(CompileError error, sys::WStringView text) const;
		void ReportCompileWarning(CompileWarning warning, CompilerMessage::Pin pin, sys::WStringView text) const;
		void ReportCompileWarning(CompileWarning warning, sys::WStringView text) const;

		// The object's text, kept by the unit while it is compiled.
		sys::WStringView ObjectToString(const core::Object& object) const;
		// Empty for an index no object type has.
		static sys::WStringView ObjectTypeToString(std::uint8_t type);
		static sys::WStringView TypeIdToString(core::TypeId type);

	private:
		UnitRecord* m_pRecord;
		const impl::BaseCommandState* m_pState;
	};
}
