#include "engine/Event/Nodes/EnumIntrinsics.h"

#include "engine/Core/EnumRegistry.h"
#include "engine/Core/TypeRegistry.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Jit/IntrinsicConstContext.h"
#include "engine/Event/Log.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Nodes/ConstexprEvaluationContext.h"
#include "sdk/System/Format.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/StringConversion.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace vl::event
{
	namespace
	{
		core::TypeId enumNodeType(std::uint8_t type) noexcept { return core::TypeId(core::VariableType::Enum, type); }
		constexpr core::TypeId ENUM_NODE_INT{core::VariableType::Int};

		// Empty when the enum type has no registered name.
		std::u16string enumNodeName(std::uint8_t type) { return core::TypeRegistry<core::Enum>::GetName(type).ToString(); }

		// The registry keeps no list for an enum without values.
		sys::ArrayView<const core::Enum, std::uint8_t> enumNodeValues(std::uint8_t type)
		{
			try
			{
				return core::EnumRegistry::GetEnumValues(type);
			}
			catch (const std::out_of_range&)
			{
				return {};
			}
		}

		AttributeDeclaration enumNodeAttribute(std::u16string name, core::TypeId type)
		{
			return AttributeDeclaration(std::move(name), core::BaseAttributeEntry::TypeParam(type), false, false, true);
		}

		Declaration::Returns enumNodeReturn(std::u16string name, core::TypeId type)
		{
			Declaration::Returns returns;
			returns.EmplaceBack(std::move(name), type, false);
			return returns;
		}

		Declaration makeEnumToIntDeclaration(std::uint8_t type)
		{
			const std::u16string name = enumNodeName(type);
			Declaration::Attributes attributes;
			attributes.PushBack(enumNodeAttribute(name, enumNodeType(type)));
			return Declaration::CreateConst(sys::format(u"{}ToInt", name), std::move(attributes), enumNodeReturn(u"int", ENUM_NODE_INT));
		}

		Declaration makeIntToEnumDeclaration(std::uint8_t type)
		{
			const std::u16string name = enumNodeName(type);
			Declaration::Attributes attributes;
			attributes.PushBack(enumNodeAttribute(u"int", ENUM_NODE_INT));
			return Declaration::CreateConst(sys::format(u"IntTo{}", name), std::move(attributes), enumNodeReturn(name, enumNodeType(type)));
		}

		Declaration makeSelectEnumDeclaration(std::uint8_t type)
		{
			const std::u16string name = enumNodeName(type);
			const sys::ArrayView<const core::Enum, std::uint8_t> values = enumNodeValues(type);
			Declaration::Attributes attributes;
			// The selector needs one pin more than there are values: the count's limit throws here.
			attributes.Reserve(static_cast<std::size_t>(values.Size()) + 1);
			for (const core::Enum& value : values)
				attributes.PushBack(enumNodeAttribute(core::EnumRegistry::GetEnumValueName(value).ToString(), core::TypeId()));
			attributes.PushBack(enumNodeAttribute(name, enumNodeType(type)));
			return Declaration::CreateConst(sys::format(u"Select{}", name), std::move(attributes), enumNodeReturn(u"result", core::TypeId()));
		}

		Declaration makeSwitchOnEnumDeclaration(std::uint8_t type)
		{
			const std::u16string name = enumNodeName(type);
			Declaration::Outputs outputs;
			for (const core::Enum& value : enumNodeValues(type))
				outputs.EmplaceBack(core::EnumRegistry::GetEnumValueName(value).ToString(), false);
			Declaration::Attributes attributes;
			attributes.PushBack(enumNodeAttribute(name, enumNodeType(type)));
			return Declaration(sys::format(u"Switch{}", name), createDefaultInput(false), std::move(outputs), std::move(attributes), {});
		}

		// The entry filed under the node's name: a name filed before keeps its
		// first entry (and the new one is released), so an enum registered
		// twice keeps its first nodes and conversions.
		template <class Entry>
		const RegistryEntry* registerEnumNode(sys::SharedPtr<Entry> entry, sys::WStringView sourcePath)
		{
			const std::u16string name = entry->GetDeclaration().GetName().ToString();
			Registry::Register(GLOBAL_SCOPE, sys::SharedPtr<RegistryEntry>(std::move(entry)), sourcePath);
			return Registry::GetEntry(GLOBAL_SCOPE, name);
		}

		void setEnumConversion(const RegistryEntry* entry, core::TypeId from, core::TypeId to)
		{
			if (entry)
				Registry::SetAsConversion(*entry, from, to);
		}
	}

	EnumToInt::EnumToInt(std::uint8_t type) : IntrinsicFunction(TargetType::Const, makeEnumToIntDeclaration(type)) { MarkAsConstexpr(); }

	void EnumToInt::OnEvaluateConstexpr(ConstexprEvaluationContext& context) const
	{
		if (const std::optional<core::Enum> value = context.QueryAttributeValueAs<core::Enum>(0))
			context.ReturnInt(value->ToInt());
	}

	// The value's 4-byte stack slot is the Int: no conversion is written.
	void EnumToInt::OnCompileIntrinsic(IntrinsicConstContext& context) const { context.callBase.AccessAttribute(0); }

	IntToEnum::IntToEnum(std::uint8_t type) : IntrinsicFunction(TargetType::Const, makeIntToEnumDeclaration(type)), m_type(type) { MarkAsConstexpr(); }

	// Not checked against the registered values.
	void IntToEnum::OnEvaluateConstexpr(ConstexprEvaluationContext& context) const
	{
		if (const std::optional<std::int32_t> value = context.QueryAttributeValueAs<std::int32_t>(0))
			context.ReturnEnum(core::Enum(*value, m_type));
	}

	void IntToEnum::OnCompileIntrinsic(IntrinsicConstContext& context) const { context.callBase.AccessAttribute(0); }

	SelectEnum::SelectEnum(std::uint8_t type) : IntrinsicFunction(TargetType::Const, makeSelectEnumDeclaration(type))
	{
		MarkAsConstexpr();
		MarkAsExplicitPromotion();
	}

	void SelectEnum::OnEvaluateConstexpr(ConstexprEvaluationContext& context) const { impl::evaluateSelectConstexpr(context, false); }

	void SelectEnum::OnCompileIntrinsic(IntrinsicConstContext& context) const { impl::compileSelect(context, false); }

	SwitchOnEnum::SwitchOnEnum(std::uint8_t type) : IntrinsicCommand(TargetType::Default, makeSwitchOnEnumDeclaration(type)) {}

	void SwitchOnEnum::OnCompileIntrinsic(CompilationCallContext& context) const { impl::compileSwitch(context, false); }

	namespace impl
	{
		void registerEnum(std::uint8_t type, sys::WStringView sourcePath)
		{
			const core::TypeId enumType = enumNodeType(type);
			setEnumConversion(registerEnumNode(sys::SharedPtr<EnumToInt>(new EnumToInt(type)), sourcePath), enumType, ENUM_NODE_INT);
			setEnumConversion(registerEnumNode(sys::SharedPtr<IntToEnum>(new IntToEnum(type)), sourcePath), ENUM_NODE_INT, enumType);
			registerEnumNode(sys::SharedPtr<SwitchOnEnum>(new SwitchOnEnum(type)), sourcePath);
			// Its values and the selector must fit the one-byte pin count.
			if (enumNodeValues(type).Size() >= 255)
			{
				Log::Warning(nullptr, "Enum '{}' has too many values for a Select node.", sys::toUtf8(enumNodeName(type)));
				return;
			}
			registerEnumNode(sys::SharedPtr<SelectEnum>(new SelectEnum(type)), sourcePath);
		}
	}
}
