#pragma once
// The pins one node shows. DynamicDeclaration starts from the node type's
// declaration and overrides, list by list (copy on first write), what the
// node needs: repeated pins, pins broken out of structs, the execution pins
// of pinned calls, the branches of return-checked calls and whatever the
// node type's own hook changes. CachedDeclaration is what a command keeps:
// its node type and the last result, answering each pin query from the
// node's own list where one was made and from the node type's otherwise.

#include "engine/Core/NodeGraph.h"
#include "engine/Core/Variable.h"
#include "engine/Event/Model/Declaration.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>

namespace vl::event
{
	class Command;
	class EvaluationContext;
	class RegistryEntry;

	struct DynamicDeclarationResult
	{
		// Bits of `overrides`: the list of that name is the node's own.
		static constexpr std::uint8_t ATTRIBUTES = 1 << 0;
		static constexpr std::uint8_t RETURNS = 1 << 1;
		static constexpr std::uint8_t OUTPUTS = 1 << 2;
		static constexpr std::uint8_t INPUTS = 1 << 3;
		static constexpr std::uint8_t IN_DELEGATES = 1 << 4;

		Declaration::Attributes attributes;
		Declaration::Returns returns;
		Declaration::Outputs outputs;
		Declaration::Inputs inputs;
		Declaration::Delegates inDelegates;
		std::uint8_t repeatSlots = 0;
		std::uint8_t overrides = 0;
	};

	namespace impl
	{
		// Replace the list by its expansion: each pin the command shows broken
		// becomes one pin per struct member ("{}.{}", source (offset, slot));
		// pins after the first broken one record (255, slot).
		void breakStructAttributes(const Command& command, Declaration::Attributes& attributes);
		void breakStructReturns(const Command& command, Declaration::Returns& returns);
		// Inserts count copies after every repeating pin; "{}" in a name is
		// numbered (the pin itself 0, its copies 1 to count).
		void expandRepeatedAttributes(Declaration::Attributes& attributes, std::uint8_t count);
		void expandRepeatedOutputs(Declaration::Outputs& outputs, std::uint8_t count);
	}

	sys::ArrayView<const AttributeDeclaration, std::uint8_t> getDynamicAttributes(const DynamicDeclarationResult& result,
		const Declaration& declaration) noexcept;
	sys::ArrayView<const ReturnDeclaration, std::uint8_t> getDynamicReturns(const DynamicDeclarationResult& result,
		const Declaration& declaration) noexcept;

	class DynamicDeclaration
	{
	public:
		explicit DynamicDeclaration(const Declaration& declaration) noexcept : m_declaration(declaration) {}

		const Declaration& GetStaticDeclaration() const noexcept { return m_declaration; }
		sys::ArrayView<const AttributeDeclaration, std::uint8_t> GetAttributes() const noexcept
		{
			return getDynamicAttributes(m_result, m_declaration);
		}
		sys::ArrayView<const ReturnDeclaration, std::uint8_t> GetReturns() const noexcept { return getDynamicReturns(m_result, m_declaration); }
		std::uint8_t GetOverrides() const noexcept { return m_result.overrides; }

		void AddAttributeValue(std::u16string name, core::Variable value);
		void AddAttributeValueFull(std::u16string name, core::Variable value, bool repeat, bool reference, bool canBeNull);
		void AddAttributeValueAt(std::uint8_t index, std::u16string name, core::Variable value);
		void AddAttributeValueFullAt(std::uint8_t index, std::u16string name, core::Variable value, bool repeat, bool reference, bool canBeNull);
		void AddInput(std::u16string name);
		void AddOutput(std::u16string name);
		void AddOutputAt(std::uint8_t index, std::u16string name);
		void AddReturnValue(std::u16string name, core::TypeId type);
		void ReserveAddAttributes(std::uint8_t count);
		void ReserveAddReturns(std::uint8_t count);

		void ReplaceAttributeValue(std::uint8_t index, core::Variable value);
		// 0xFFFF changes nothing (the list is still overridden).
		void ReplaceAttributeSubType(std::uint8_t index, std::uint16_t subType);
		void ReplaceAttributeReference(std::uint8_t index, bool reference);
		void ReplaceAttributeCanBeNull(std::uint8_t index, bool canBeNull);
		void ReplaceReturnValue(std::uint8_t index, core::TypeId type);
		void ReplaceReturnSubType(std::uint8_t index, std::uint16_t subType);
		void ReplaceReturnReference(std::uint8_t index, bool reference);
		void ReplaceOutputName(std::uint8_t index, std::u16string name);
		void ReplaceInDelegateSubType(std::uint8_t index, std::uint8_t argumentIndex, std::uint16_t subType);

		// Expands repeats, broken pins (when asked and the context has a node),
		// pinned-call pins and return-check branches; the lists move into the
		// result. A repeat count whose pins would pass 255 throws
		// vl::VLRuntimeError naming the node and the count.
		DynamicDeclarationResult GenerateDeclaration(const EvaluationContext& context, bool applyBrokenPins, std::uint8_t repeatCount) &&;

	private:
		Declaration::Attributes& AccessAttributes();
		Declaration::Returns& AccessReturns();
		Declaration::Outputs& GetOutputs();
		Declaration::Inputs& GetInputs();
		Declaration::Delegates& AccessInDelegates();

		const Declaration& m_declaration;
		DynamicDeclarationResult m_result;
	};

	class CachedDeclaration
	{
	public:
		explicit CachedDeclaration(const RegistryEntry& entry);
		CachedDeclaration(const CachedDeclaration& other);
		CachedDeclaration& operator=(const CachedDeclaration&) = delete;
		~CachedDeclaration();

		const RegistryEntry& GetEntry() const noexcept { return *m_pEntry; }
		void Update(const EvaluationContext& context, bool applyBrokenPins);

		sys::ArrayView<const AttributeDeclaration, std::uint8_t> GetAttributes() const noexcept;
		sys::ArrayView<const ReturnDeclaration, std::uint8_t> GetReturns() const noexcept;
		sys::ArrayView<const OutputDeclaration, std::uint8_t> GetOutputs() const noexcept;
		sys::ArrayView<const InputDeclaration, std::uint8_t> GetInputs() const noexcept;
		sys::ArrayView<const DelegateDeclaration, std::uint8_t> GetInDelegates() const noexcept;
		sys::ArrayView<const DelegateDeclaration, std::uint8_t> GetOutDelegates() const noexcept;

		const AttributeDeclaration& GetAttribute(std::uint8_t index) const noexcept { return GetAttributes()[index]; }
		const ReturnDeclaration& GetReturn(std::uint8_t index) const noexcept { return GetReturns()[index]; }
		const OutputDeclaration& GetOutput(std::uint8_t index) const noexcept { return GetOutputs()[index]; }
		const InputDeclaration& GetInput(std::uint8_t index) const noexcept { return GetInputs()[index]; }
		const DelegateDeclaration& GetInDelegate(std::uint8_t index) const noexcept { return GetInDelegates()[index]; }
		const DelegateDeclaration& GetOutDelegate(std::uint8_t index) const noexcept { return GetOutDelegates()[index]; }
		const AttributeDeclaration* GetAttributeSafe(std::uint8_t index) const noexcept;
		const ReturnDeclaration* GetReturnSafe(std::uint8_t index) const noexcept;
		bool HasAttribute(std::uint8_t index) const noexcept { return index < GetNumAttributes(); }
		bool HasInput(std::uint8_t index) const noexcept { return index < GetNumInputs(); }
		bool HasOutput(std::uint8_t index) const noexcept { return index < GetNumOutputs(); }
		bool HasReturn(std::uint8_t index) const noexcept { return index < GetNumReturns(); }

		std::uint8_t GetNumAttributes() const noexcept { return GetAttributes().Size(); }
		std::uint8_t GetNumInputs() const noexcept { return GetInputs().Size(); }
		std::uint8_t GetNumOutputs() const noexcept { return GetOutputs().Size(); }
		std::uint8_t GetNumReturns() const noexcept { return GetReturns().Size(); }
		std::uint8_t GetNumInDelegates() const noexcept { return GetInDelegates().Size(); }
		std::uint8_t GetNumOutDelegates() const noexcept { return GetOutDelegates().Size(); }
		std::uint8_t GetNumConnections(PinType type) const noexcept;

		std::uint8_t GetRepeatSlots() const noexcept { return m_result.repeatSlots; }
		// The caller knows a repeating attribute exists.
		const AttributeDeclaration& GetFirstRepeatAttribute() const noexcept;
		// 255 when none repeats.
		std::uint8_t GetFirstRepeatAttributeIndex() const noexcept;
		std::uint8_t GetFirstRepeatOutputIndex() const noexcept;
		std::uint8_t GetOverrides() const noexcept { return m_result.overrides; }

		// A wildcard attribute gets the default of the command's wildcard type (with its array flag).
		core::Variable MakeDefaultAttribute(const Command& command, const AttributeDeclaration& attribute) const;
		void SetupAttributes(Command& command, sys::Vector<core::Variable, std::uint8_t> values) const;
		void SetupDefaultAttributes(Command& command) const;
		void SetupOutputDefault(Command& command) const;

	private:
		const Declaration& StaticDeclaration() const;

		const RegistryEntry* m_pEntry;
		DynamicDeclarationResult m_result;
	};
}
