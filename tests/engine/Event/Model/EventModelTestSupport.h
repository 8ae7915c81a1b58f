#pragma once
// Node types, pins and struct types that the script model tests build their
// declarations and nodes from.

#include "engine/Core/BaseContext.h"
#include "engine/Core/NativeType.h"
#include "engine/Core/StructHelper.h"
#include "engine/Core/StructRegistry.h"
#include "engine/Core/TypeId.h"
#include "engine/Core/Variable.h"
#include "engine/Event/Bytecode/EvaluationContext.h"
#include "engine/Event/Model/Command.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/Declaration.h"
#include "engine/Event/Model/RegistryEntry.h"
#include "sdk/System/Exception.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/StringConversion.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vl::event::test
{
	struct Point2
	{
		float x = 0.0f;
		float y = 0.0f;

		friend bool operator==(const Point2&, const Point2&) = default;
		static core::StructDeclaration GenerateStructDeclaration()
		{
			core::StructDeclaration::Entries entries;
			entries.EmplaceBack(core::makeStructEntry<&Point2::x>(u"X"));
			entries.EmplaceBack(core::makeStructEntry<&Point2::y>(u"Y"));
			return core::StructDeclaration(u"EventTestPoint2", std::move(entries));
		}
	};

	struct Triple
	{
		std::int32_t a = 0;
		std::int32_t b = 0;
		std::int32_t c = 0;

		friend bool operator==(const Triple&, const Triple&) = default;
		static core::StructDeclaration GenerateStructDeclaration()
		{
			core::StructDeclaration::Entries entries;
			entries.EmplaceBack(core::makeStructEntry<&Triple::a>(u"A"));
			entries.EmplaceBack(core::makeStructEntry<&Triple::b>(u"B"));
			entries.EmplaceBack(core::makeStructEntry<&Triple::c>(u"C"));
			return core::StructDeclaration(u"EventTestTriple", std::move(entries));
		}
	};

	inline void registerTestStructs()
	{
		static const bool registered = []
		{
			core::StructRegistry::Register<Point2>();
			core::StructRegistry::Register<Triple>();
			return true;
		}();
		(void)registered;
	}

	inline const core::TypeId INT{core::VariableType::Int};
	inline const core::TypeId FLOAT{core::VariableType::Float};
	inline const core::TypeId BOOL{core::VariableType::Bool};
	inline const core::TypeId STRING{core::VariableType::String};
	inline const core::TypeId OBJECT{core::VariableType::Object};
	inline const core::TypeId WILDCARD{};

	inline AttributeDeclaration attribute(std::u16string name, core::TypeId type, bool repeat = false, bool reference = false,
		bool canBeNull = true)
	{
		return AttributeDeclaration(std::move(name), core::BaseAttributeEntry::TypeParam(type), repeat, reference, canBeNull);
	}

	inline AttributeDeclaration attribute(std::u16string name, core::Variable&& value, bool repeat = false)
	{
		return AttributeDeclaration(std::move(name), core::BaseAttributeEntry::TypeParam(std::move(value)), repeat, false, true);
	}

	template <class... Pins>
	Declaration::Attributes attributes(Pins&&... pins)
	{
		Declaration::Attributes list;
		(list.EmplaceBack(std::forward<Pins>(pins)), ...);
		return list;
	}

	template <class... Pins>
	Declaration::Returns returns(Pins&&... pins)
	{
		Declaration::Returns list;
		(list.EmplaceBack(std::forward<Pins>(pins)), ...);
		return list;
	}

	// A node type whose hooks the tests set: a generated declaration (counted)
	// or a fixed one.
	class TestEntry final : public RegistryEntry
	{
	public:
		using Generate = std::function<Declaration()>;

		explicit TestEntry(Generate generate, TargetType target = TargetType::Default)
			: RegistryEntry(target, NO_WATCHED_SLOT, false), m_generate(std::move(generate))
		{
		}
		explicit TestEntry(Declaration declaration, TargetType target = TargetType::Default)
			: RegistryEntry(target, std::move(declaration), NO_WATCHED_SLOT, false)
		{
		}

		static sys::SharedPtr<TestEntry> Make(Generate generate) { return sys::SharedPtr<TestEntry>(new TestEntry(std::move(generate))); }
		static sys::SharedPtr<TestEntry> MakeFixed(Declaration declaration)
		{
			return sys::SharedPtr<TestEntry>(new TestEntry(std::move(declaration)));
		}

		using RegistryEntry::MarkCanYield;
		using RegistryEntry::SetNumMinRepeatSlots;
		using RegistryEntry::SetPolymorphicWildcardType;

		bool CanAdd(const UnitContext&) const override { return canAdd; }
		void CheckIsValidAt(ValidityContext&) const override {}

		mutable int generated = 0;
		bool canAdd = true;
		bool yieldsDynamic = false;
		bool hidden = false;
		InstanceOperationType operation = InstanceOperationType::None;
		sys::Pointer<BaseCommandData> (*createData)() = nullptr;

	private:
		Declaration GenerateDeclaration() const override
		{
			++generated;
			return m_generate();
		}
		void OnCompile(CompilationContext&) const override {}
		sys::Pointer<BaseCommandData> OnCreateData() const override { return createData ? createData() : nullptr; }
		InstanceOperationType QueryInstanceOperationType() const override { return operation; }
		bool QueryCanYieldDynamic(YieldStateContext) const override { return yieldsDynamic; }
		bool QueryCanShow() const override { return !hidden; }

		Generate m_generate;
	};

	inline const core::BaseContext& engineContext()
	{
		static const core::BaseContext s_context;
		return s_context;
	}

	// Brings the node's pins up to date.
	inline void update(Command& command)
	{
		command.TryUpdate(EvaluationContext(engineContext(), &command));
	}

	// A node set to its defaults and updated.
	inline sys::Pointer<Command> makeCommand(const RegistryEntry& entry)
	{
		sys::Pointer<Command> command(new Command(entry, entry.CreateData()));
		command->SetupDefault();
		update(*command);
		return command;
	}

	template <class Pins>
	std::vector<std::u16string> names(const Pins& pins)
	{
		std::vector<std::u16string> result;
		for (const auto& pin : pins)
			result.push_back(pin.GetName().ToString());
		return result;
	}
}
