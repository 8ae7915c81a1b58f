#include "engine/Event/Binding/ValidityContext.h"

#include "engine/Event/Binding/CompilerMessageSink.h"
#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Binding/RuntimeDeclaration.h"
#include "engine/Event/Compile/UnitRecord.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Runtime/RuntimeMacro.h"
#include "engine/Event/Runtime/RuntimeMethod.h"
#include "engine/Event/Runtime/StaticSectionID.h"
#include "sdk/System/Format.h"

namespace vl::event
{
	namespace
	{
		sys::WStringView validityBlockName(const RuntimeInstance& instance) noexcept
		{
			if (const StaticSectionID* section = instance.GetSectionID())
				return section->GetName();
			if (const Instance* model = instance.GetInstance())
				return model->GetBlockName();
			return {};
		}

		// Whether the unit's class may not reach a member of `owner` with that visibility.
		bool isValidityAccessDenied(const RuntimeInstance& unitClass, const RuntimeInstance& owner, Visibility visibility, bool external) noexcept
		{
			if (&owner == &unitClass)
				return false;
			if (owner.IsBaseOf(unitClass))
				return visibility == Visibility::Private;
			return visibility != Visibility::Public || !external;
		}
	}

	ValidityContext::ValidityContext(CompilerMessageSink& messages, const RuntimeInstance& instance, const RuntimeMethod* method,
		const RuntimeMacro* macro, const RuntimeCommand& node, bool isStatic, bool isConst,
		sys::ArrayView<const RuntimeCommand, std::uint32_t> unitCommands) noexcept
		: m_pMessages(&messages), m_pInstance(&instance), m_pNode(&node), m_pMethod(method), m_pMacro(macro), m_unitCommands(unitCommands),
		  m_isStatic(isStatic), m_isConst(isConst)
	{
	}

	ValidityContext::ValidityContext(UnitRecord& record, const RuntimeCommand& node, bool isStatic, bool isConst) noexcept
		: ValidityContext(record.messages, *record.pInstance, record.pMethod, nullptr, node, isStatic, isConst,
			  record.pUnit ? record.pUnit->GetCommands() : sys::ArrayView<const RuntimeCommand, std::uint32_t>{})
	{
	}

	const RuntimeDeclaration& ValidityContext::GetDeclaration() const noexcept { return m_pNode->GetDeclaration(true); }
	bool ValidityContext::IsCommandConst() const noexcept { return m_pNode->IsConst(); }
	sys::WStringView ValidityContext::GetBlockName() const noexcept { return validityBlockName(*m_pInstance); }

	void ValidityContext::ReportInvalidCommand(sys::WStringView text)
	{
		m_failed = true;
		impl::reportCommandMessage(*m_pMessages, CompileError::InvalidPlacement, m_pNode, sys::format(u"Command is not valid in this unit: {}", text));
	}

	bool ValidityContext::ReportCode(std::uint8_t code)
	{
		switch (code)
		{
		case VALID:
			return true;
		case NOT_VISIBLE:
			ReportInvalidCommand(u"Command is not visible.");
			break;
		case NOT_CONST:
			ReportInvalidCommand(u"Command is not const.");
			break;
		default:
			ReportInvalidCommand(u"Command is not static.");
			break;
		}
		return false;
	}

	bool ValidityContext::CheckMainUnit(bool isStatic)
	{
		if (m_pMethod)
		{
			ReportInvalidCommand(u"Node can only be placed in main-unit.");
			return false;
		}
		if (isStatic == m_isStatic)
			return true;
		ReportInvalidCommand(isStatic ? u"Node can only be placed in static unit." : u"Node cannot be placed in static unit.");
		return false;
	}

	bool ValidityContext::CheckMacro(const RuntimeMacro& macro)
	{
		if (m_pMacro == &macro)
			return true;
		ReportInvalidCommand(sys::format(u"Node is only valid in macro '{}'", macro.GetObjectName()));
		return false;
	}

	bool ValidityContext::CheckMethod(const RuntimeMethod& method)
	{
		if (m_pMethod == &method)
			return true;
		ReportInvalidCommand(sys::format(u"Node is only valid in method '{}'", method.GetObjectName()));
		return false;
	}

	std::uint8_t ValidityContext::QueryStaticConstCode(bool isConst, bool isStatic) const noexcept
	{
		if (!isConst && m_isConst)
			return NOT_CONST;
		if (!isStatic && m_isStatic)
			return NOT_STATIC;
		return VALID;
	}

	bool ValidityContext::CheckInstanceAccess(bool isConst, bool isStatic, const RuntimeInstance& owner, Visibility visibility, bool external)
	{
		std::uint8_t code = QueryStaticConstCode(isConst, isStatic);
		if (code == VALID)
		{
			// A node that a container node placed here (a macro's expansion)
			// reaches the member on the container's behalf.
			const Visibility seen =
				external && visibility != Visibility::Public && m_pNode->GetOwningContainerId() != -1 ? Visibility::Public : visibility;
			if (isValidityAccessDenied(*m_pInstance, owner, seen, external))
				code = NOT_VISIBLE;
			else if (external && seen == Visibility::Public && validityBlockName(owner) == u"Game" && GetBlockName() == u"Scene")
				code = NOT_VISIBLE;
		}
		return ReportCode(code);
	}

	bool ValidityContext::CheckMemberVisible(const RuntimeInstance& owner, Visibility visibility)
	{
		std::uint8_t code = VALID;
		if (&owner != m_pInstance && (!owner.IsBaseOf(*m_pInstance) || visibility == Visibility::Private))
			code = NOT_VISIBLE;
		return ReportCode(code);
	}
}
