#pragma once
// What every compile, constant-evaluation and error-check callback of a node
// type can ask about the node it is called for: the command, its class,
// method and unit, its data (the method's data overrides the command's data
// of the same declaration), its pins and connections, and how its attributes
// and returns are stored. The output base adds the command's execution
// outputs, the generator base the unit's bytecode generator and the typed
// generators over it. Nothing here emits code by itself.

#include "engine/Core/TypeId.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Compile/LocalVariableType.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Nodes/ArrayBytecodeGenerator.h"

#include <cstdint>

namespace vl::event
{
	class BaseCommandData;
	class BytecodeGenerator;
	class RegistryEntry;
	class RuntimeCommand;
	class RuntimeDeclaration;
	class RuntimeExecutionUnit;
	class RuntimeInstance;
	class RuntimeMethod;
	class StaticSectionID;
	struct RuntimeTarget;
	using RuntimeInputTarget = RuntimeTarget;
	struct RuntimeReturnDeclaration;

	class BaseCompilationContext
	{
	public:
		BaseCompilationContext(const RuntimeCommand& command, const RuntimeExecutionUnit& unit, const RuntimeInstance& instance,
			const RuntimeMethod* method, const BaseCommandData* methodData) noexcept;

		const RuntimeCommand& GetCommand() const noexcept { return *m_pCommand; }
		const RuntimeInstance& GetCurrentInstance() const noexcept { return *m_pInstance; }
		const RuntimeMethod* GetCurrentMethod() const noexcept { return m_pMethod; }
		const BaseCommandData* GetMethodData() const noexcept { return m_pMethodData; }
		bool IsCurrentInstance(const RuntimeInstance& instance) const noexcept { return &instance == m_pInstance; }
		bool IsStatic() const noexcept { return m_isStatic != 0; }
		// Null outside the static unit, whether or not the class has a static section.
		const StaticSectionID* GetSectionIfStatic() const noexcept;
		core::SpecificType GetOwnerType() const noexcept;
		// The promoted slot's place for this unit: a member, or a static variable in the static unit.
		TargetLocation GetPromotedVariableLocation(std::uint8_t index) const;
		TargetLocation GetPromotedDelegateLocation(std::uint8_t index) const;

		// Null for a command without data.
		const BaseCommandData* GetRawCommandData() const noexcept;
		// The method's data when it is of the same declaration (the same object), else the given data.
		const BaseCommandData& GetOverriddenCommandData(const BaseCommandData& data) const;
		// The command's data, replaced inside an overriding method by the method's data of its declaration.
		const BaseCommandData* GetCommandData() const;

		const RegistryEntry& GetEntry() const noexcept;
		std::uint32_t GetID() const noexcept;
		std::uint32_t GetSourceUID() const noexcept;
		const RuntimeDeclaration& GetDeclaration(bool full) const noexcept;
		std::uint8_t GetNumAttributes() const noexcept;
		std::uint8_t GetNumReturns(bool full) const noexcept;
		const RuntimeReturnDeclaration& GetReturnDeclaration(std::uint8_t slot) const;
		core::TypeId GetWildcardType() const noexcept;
		bool IsConst() const noexcept;
		bool IsIntrinsic() const noexcept;
		bool IsScopedCommand() const noexcept;
		bool IsWildcardReference() const noexcept;
		bool IsAttributeConnected(std::uint8_t slot) const noexcept;
		// Calls are made for commands that are not constant, and for target type 7.
		bool IsCallCommand() const noexcept;

		// A local of the attribute's type, a reference when the attribute is accessed by reference.
		LocalVariableType GetLocalAttributeType(std::uint8_t slot) const;
		// By reference when the runtime pin says so, else as the node type
		// decides, else (left to the type) as the full declaration's type is handled.
		bool IsAttributeAccessedAsRef(std::uint8_t slot) const;
		// The sub-index the connected return declares, else that of the constant object ("self": the class's own).
		std::uint16_t QueryConnectedAttributeSubType(std::uint8_t slot) const;
		bool QueryStoreReturnAsReference(std::uint8_t slot) const;

	private:
		const RuntimeCommand* m_pCommand;
		const RuntimeInstance* m_pInstance;
		const RuntimeMethod* m_pMethod;
		const BaseCommandData* m_pMethodData;
		std::uint8_t m_isStatic;
	};

	class BaseOutputCompilationContext : public BaseCompilationContext
	{
	public:
		using BaseCompilationContext::BaseCompilationContext;

		std::uint8_t GetNumOutputs() const noexcept;
		RuntimeInputTarget GetOutputTarget(std::uint8_t slot) const;
		bool IsOutputConnected(std::uint8_t slot) const;
		bool IsAnyOutputConnected() const;
	};

	class BaseGeneratorCompilationContext
	{
	public:
		BaseGeneratorCompilationContext(const RuntimeCommand& command, BytecodeGenerator& generator) noexcept
			: m_pCommand(&command), m_pGenerator(&generator)
		{
		}

		BytecodeGenerator& Generator() const noexcept { return *m_pGenerator; }
		BytecodeTypeGenerator TypeGenerator(core::TypeId type) const noexcept { return BytecodeTypeGenerator(*m_pGenerator, type); }
		BytecodeTypeGenerator WildcardGenerator() const noexcept;
		// The element type is the array type's single form.
		ArrayBytecodeGenerator ArrayGenerator(core::TypeId type) const noexcept { return {m_pGenerator, type.AsSingle()}; }

	private:
		const RuntimeCommand* m_pCommand;
		BytecodeGenerator* m_pGenerator;
	};
}
