#pragma once
// Where a linked node stands while its node type checks its placement: the
// class, method or macro of its unit and the unit's static and const state.
// Every refusal becomes an "Invalid placement of node" compiler message for
// the node and marks the check failed; checking goes on, so one node may get
// several messages.

#include "sdk/System/ArrayView.h"
#include "sdk/System/StringView.h"

#include <cstdint>

namespace vl::event
{
	class CompilerMessageSink;
	class RuntimeCommand;
	class RuntimeDeclaration;
	class RuntimeInstance;
	class RuntimeMacro;
	class RuntimeMethod;
	class UnitRecord;
	enum class Visibility : std::uint8_t;

	class ValidityContext
	{
	public:
		// Codes of ReportCode.
		static constexpr std::uint8_t VALID = 0;
		static constexpr std::uint8_t NOT_VISIBLE = 1;
		static constexpr std::uint8_t NOT_CONST = 2;
		static constexpr std::uint8_t NOT_STATIC = 3;

		// A method unit names its method, a macro unit its macro; a main or
		// static unit neither. `unitCommands` are the commands of the node's
		// graph, empty when the caller has none to give.
		ValidityContext(CompilerMessageSink& messages, const RuntimeInstance& instance, const RuntimeMethod* method, const RuntimeMacro* macro,
			const RuntimeCommand& node, bool isStatic, bool isConst, sys::ArrayView<const RuntimeCommand, std::uint32_t> unitCommands = {}) noexcept;
		// The class, method and message list of the unit being compiled (a record knows no macro).
		ValidityContext(UnitRecord& record, const RuntimeCommand& node, bool isStatic, bool isConst) noexcept;

		const RuntimeInstance& GetInstance() const noexcept { return *m_pInstance; }
		const RuntimeMethod* GetMethod() const noexcept { return m_pMethod; }
		const RuntimeMacro* GetMacro() const noexcept { return m_pMacro; }
		const RuntimeCommand& GetCommand() const noexcept { return *m_pNode; }
		// Every command of the node's graph (empty: not known), for checks that depend on where the node stands in it.
		sys::ArrayView<const RuntimeCommand, std::uint32_t> GetUnitCommands() const noexcept { return m_unitCommands; }
		bool IsStatic() const noexcept { return m_isStatic; }
		bool IsConst() const noexcept { return m_isConst; }
		bool HasFailed() const noexcept { return m_failed; }
		// The full declaration of the node under check.
		const RuntimeDeclaration& GetDeclaration() const noexcept;
		bool IsCommandConst() const noexcept;
		// The name of the block the unit's class belongs to; empty when the class knows none.
		sys::WStringView GetBlockName() const noexcept;

		// "Command is not valid in this unit: {text}" for the node; marks the check failed.
		void ReportInvalidCommand(sys::WStringView text);
		// Reports a code other than VALID; true only for VALID.
		bool ReportCode(std::uint8_t code);

		// Nodes of the main or static unit: refused in method units (macro
		// units are not checked here) and in the unit of the other static state.
		bool CheckMainUnit(bool isStatic);
		bool CheckMacro(const RuntimeMacro& macro);
		bool CheckMethod(const RuntimeMethod& method);
		bool CheckStaticConst(bool isConst, bool isStatic) { return ReportCode(QueryStaticConstCode(isConst, isStatic)); }
		std::uint8_t QueryStaticConstCode(bool isConst, bool isStatic) const noexcept;
		// The placement of a member of `owner` with that visibility; `external`
		// marks a node reached from outside its class.
		bool CheckInstanceAccess(bool isConst, bool isStatic, const RuntimeInstance& owner, Visibility visibility, bool external);
		bool CheckMemberVisible(const RuntimeInstance& owner, Visibility visibility);

	private:
		CompilerMessageSink* m_pMessages;
		const RuntimeInstance* m_pInstance;
		const RuntimeCommand* m_pNode;
		const RuntimeMethod* m_pMethod;
		const RuntimeMacro* m_pMacro;
		sys::ArrayView<const RuntimeCommand, std::uint32_t> m_unitCommands;
		bool m_isStatic;
		bool m_isConst;
		bool m_failed = false;
	};
}
