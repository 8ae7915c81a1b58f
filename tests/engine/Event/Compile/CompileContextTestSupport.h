#pragma once
// A node type whose attribute access and return storage a test sets per
// slot, a command data type of its own, and a class with a main and a static
// unit: what the compile contexts are asked about.

#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Binding/RuntimeDeclaration.h"
#include "engine/Event/Compile/CompilationErrorContext.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/Declaration.h"
#include "engine/Event/Model/RegistryEntry.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Runtime/StaticSectionID.h"

#include <array>
#include <cstdint>
#include <optional>

namespace vl::event::test
{
	class StorageQueryEntry final : public RegistryEntry
	{
	public:
		StorageQueryEntry() : RegistryEntry(TargetType::Default, Declaration::CreateConst(u"Query", {}, {}), NO_WATCHED_SLOT, false) {}

		std::array<AttributeStorageType, 8> attributeAccess{};
		std::array<AttributeStorageType, 8> returnStorage{};

		bool CanAdd(const UnitContext&) const override { return true; }
		void CheckIsValidAt(ValidityContext&) const override {}

	private:
		Declaration GenerateDeclaration() const override { return GetDeclaration(); }
		void OnCompile(CompilationContext&) const override {}
		AttributeStorageType QueryAttributeAccessType(AttributeUsageContext context) const override { return attributeAccess.at(context.slot); }
		AttributeStorageType QueryReturnStorageType(AttributeStorageContext context) const override { return returnStorage.at(context.slot); }
		// A negative constant on attribute 0 is refused at the pin.
		void OnCheckCustomCompileErrors(CompilationErrorContext& context) const override
		{
			const std::optional<core::ConstVariableView> value = context.QueryAttributeValue(0);
			if (value && *static_cast<const std::int32_t*>(value->GetDataPointer()) < 0)
				context.ReportCompileError(CompileError::InvalidAttributeValue, CompilerMessage::Pin{2, 0}, u"must not be negative");
		}
	};

	// Two objects of one data type share its declaration.
	class DeclaredQueryData final : public BaseCommandData
	{
	public:
		explicit DeclaredQueryData(const CommandDataDeclaration& declaration) noexcept : m_pDeclaration(&declaration) {}

		const CommandDataDeclaration& GetDeclaration() const override { return *m_pDeclaration; }
		std::uint8_t GetDynamicType() const override { return 0; }

	private:
		sys::Pointer<BaseCommandData> OnCopy() const override { return sys::Pointer<BaseCommandData>(new DeclaredQueryData(*this)); }
		BaseCommandData& OnEmplace(void* buffer) const override { return *new (buffer) DeclaredQueryData(*this); }
		std::uint64_t QuerySize() const override { return sizeof(DeclaredQueryData); }
		std::uint64_t CalculateHash() const override { return 0; }
		bool CheckEquality(const BaseCommandData& other) const override { return &other.GetDeclaration() == m_pDeclaration; }
		Destructor QueryDestructor() const override { return nullptr; }

		const CommandDataDeclaration* m_pDeclaration;
	};

	struct QueryClass
	{
		QueryClass()
		{
			instance.m_strName = std::u16string(u"Walker");
			instance.m_ownerType = core::TypeId(core::VariableType::Object, 7, false, 3);
			instance.m_pSectionID = &section;
			instance.m_assetUID = 0xA55E7;
		}

		StaticSectionID section{4, u"Walker"};
		RuntimeInstance instance;
		RuntimeExecutionUnit mainUnit{false};
		RuntimeExecutionUnit staticUnit{true};
	};

	inline RuntimeAttributeDeclaration queryAttribute(core::TypeId type, bool isReference = false)
	{
		RuntimeAttributeDeclaration attribute;
		attribute.type = type;
		attribute.isReference = isReference ? 1 : 0;
		return attribute;
	}

	inline RuntimeReturnDeclaration queryReturn(core::TypeId type, std::uint16_t subIndex = core::NO_SUB_TYPE, bool isReference = false)
	{
		RuntimeReturnDeclaration declared;
		declared.type = type;
		declared.subIndex = subIndex;
		declared.isReference = isReference ? 1 : 0;
		return declared;
	}
}
