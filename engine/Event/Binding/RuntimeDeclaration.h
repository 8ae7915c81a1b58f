#pragma once
// The pins of a linked node as the compilers read them, and the linked graph
// that holds the nodes.
//
// A declaration names runs of pin records that live in its unit's
// declaration storage: per return its type and reference flag, per attribute
// its type, reference and null flags and how many pins it was broken into;
// per delegate its argument types. The storage vectors are filled once while
// the unit is read and never grow, so the declarations' pointers stay valid
// as long as the unit.
//
// Tools and tests may also build a declaration from its own pin lists; it
// then owns them.

#include "engine/Core/TypeId.h"
#include "engine/Core/VariableView.h"
#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Compile/BrokenDeclarationBase.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vl::file
{
	class InFileStream;
}

namespace vl::event
{
	struct RuntimeReturnDeclaration : impl::BrokenDeclarationBase
	{
		core::TypeId type;
		// The sub-type a connected attribute takes over; only tools set it.
		std::uint16_t subIndex = core::NO_SUB_TYPE;
		std::uint8_t isReference = 0;
	};

	struct RuntimeAttributeDeclaration : impl::BrokenDeclarationBase
	{
		core::TypeId type;
		std::uint8_t isReference = 0;
		std::uint8_t canBeNull = 0;
		// The pins this attribute was broken into (its struct's members); 0 when intact.
		std::uint8_t brokenPinCount = 0;
	};

	struct RuntimeDelegateArgument
	{
		core::TypeId type;
		std::uint8_t flag = 0;
	};

	struct RuntimeDelegateDeclaration
	{
		const RuntimeDelegateArgument* pArguments = nullptr;
		std::uint8_t argumentCount = 0;

		sys::ArrayView<const RuntimeDelegateArgument, std::uint8_t> GetArguments() const noexcept { return {pArguments, argumentCount}; }
	};

	// The pin records of every declaration of one unit.
	struct RuntimeDeclarationStorage
	{
		RuntimeDeclarationStorage() noexcept = default;
		// Reads returns, attributes, delegate arguments and delegate
		// declarations; a delegate's argument run outside the arguments
		// read is refused with a FileException.
		explicit RuntimeDeclarationStorage(file::InFileStream& stream);
		RuntimeDeclarationStorage(RuntimeDeclarationStorage&&) noexcept = default;
		RuntimeDeclarationStorage& operator=(RuntimeDeclarationStorage&&) noexcept = default;
		~RuntimeDeclarationStorage();

		sys::Vector<RuntimeAttributeDeclaration, std::uint32_t> vAttributes;
		sys::Vector<RuntimeReturnDeclaration, std::uint32_t> vReturns;
		sys::Vector<RuntimeDelegateDeclaration, std::uint32_t> vDelegates;
		sys::Vector<RuntimeDelegateArgument, std::uint32_t> vDelegateArguments;
	};

	class RuntimeDeclaration
	{
	public:
		RuntimeDeclaration() noexcept = default;
		// Reads the runs of pins inside the unit's storage; a run outside it
		// is refused with a FileException.
		RuntimeDeclaration(file::InFileStream& stream, const RuntimeDeclarationStorage& storage);
		// A declaration that owns its pins, with the given execution pins.
		RuntimeDeclaration(std::vector<RuntimeAttributeDeclaration> attributes, std::vector<RuntimeReturnDeclaration> returns,
			std::uint8_t numInputs = 0, std::uint8_t numOutputs = 0);
		RuntimeDeclaration(const RuntimeDeclaration& other);
		RuntimeDeclaration& operator=(const RuntimeDeclaration& other);
		RuntimeDeclaration(RuntimeDeclaration&&) noexcept = default;
		RuntimeDeclaration& operator=(RuntimeDeclaration&&) noexcept = default;
		~RuntimeDeclaration();

		std::uint8_t GetNumAttributes() const noexcept { return m_numAttributes; }
		std::uint8_t GetNumReturns() const noexcept { return m_numReturns; }
		// Execution-flow pins.
		std::uint8_t GetNumInputs() const noexcept { return m_numInputs; }
		std::uint8_t GetNumOutputs() const noexcept { return m_numOutputs; }
		// The slot is not checked against the pins.
		const RuntimeAttributeDeclaration& GetAttribute(std::uint8_t slot) const noexcept { return m_pAttributes[slot]; }
		const RuntimeReturnDeclaration& GetReturn(std::uint8_t slot) const noexcept { return m_pReturns[slot]; }
		sys::ArrayView<const RuntimeAttributeDeclaration, std::uint8_t> GetAttributes() const noexcept { return {m_pAttributes, m_numAttributes}; }
		sys::ArrayView<const RuntimeReturnDeclaration, std::uint8_t> GetReturns() const noexcept { return {m_pReturns, m_numReturns}; }
		sys::ArrayView<const RuntimeDelegateDeclaration, std::uint8_t> GetInDelegates() const noexcept { return {m_pInDelegates, m_numInDelegates}; }
		sys::ArrayView<const RuntimeDelegateDeclaration, std::uint8_t> GetOutDelegates() const noexcept { return {m_pOutDelegates, m_numOutDelegates}; }

	private:
		struct OwnedPins
		{
			std::vector<RuntimeAttributeDeclaration> vAttributes;
			std::vector<RuntimeReturnDeclaration> vReturns;
		};

		void PointAtOwnedPins() noexcept;

		const RuntimeAttributeDeclaration* m_pAttributes = nullptr;
		const RuntimeReturnDeclaration* m_pReturns = nullptr;
		const RuntimeDelegateDeclaration* m_pInDelegates = nullptr;
		const RuntimeDelegateDeclaration* m_pOutDelegates = nullptr;
		std::uint8_t m_numInputs = 0;
		std::uint8_t m_numOutputs = 0;
		std::uint8_t m_numAttributes = 0;
		std::uint8_t m_numReturns = 0;
		std::uint8_t m_numInDelegates = 0;
		std::uint8_t m_numOutDelegates = 0;
		std::unique_ptr<OwnedPins> m_pOwnedPins;
	};

	// One linked graph: its commands and the storage they point into.
	class RuntimeExecutionUnit
	{
	public:
		// An empty unit with the given context flag, for tools and tests.
		explicit RuntimeExecutionUnit(bool contextFlag) noexcept : m_contextFlag(contextFlag ? 1 : 0) {}
		// Reads the command storage, the declaration storage, the flags, the
		// declarations, the commands and the targets. Every index read is
		// checked against its table; one outside it is refused with a
		// FileException.
		explicit RuntimeExecutionUnit(file::InFileStream& stream);
		RuntimeExecutionUnit(const RuntimeExecutionUnit&) = delete;
		RuntimeExecutionUnit& operator=(const RuntimeExecutionUnit&) = delete;
		~RuntimeExecutionUnit();

		const RuntimeCommand& GetCommand(std::uint32_t index) const noexcept { return m_vCommands[index]; }
		sys::ArrayView<const RuntimeCommand, std::uint32_t> GetCommands() const noexcept { return m_vCommands; }
		std::uint32_t GetNumCommands() const noexcept { return m_vCommands.Size(); }
		// The commands the compiler's per-command tables count: the trailing ones are left out.
		std::uint32_t GetNumCompiledCommands() const noexcept { return m_vCommands.Size() - m_trailingCommands; }
		const RuntimeCommandStorage& GetCommandStorage() const noexcept { return m_commandStorage; }
		const RuntimeDeclarationStorage& GetDeclarationStorage() const noexcept { return m_declarationStorage; }

		// Copied into every compilation context of the unit's commands; set
		// for the unit that runs on the class's static section.
		bool GetContextFlag() const noexcept { return m_contextFlag != 0; }
		bool IsStatic() const noexcept { return m_contextFlag != 0; }
		std::uint8_t GetSecondFlag() const noexcept { return m_secondFlag; }
		std::uint8_t GetTrailingCommandCount() const noexcept { return m_trailingCommands; }

	private:
		sys::Vector<RuntimeCommand, std::uint32_t> m_vCommands;
		RuntimeCommandStorage m_commandStorage;
		RuntimeDeclarationStorage m_declarationStorage;
		std::uint8_t m_contextFlag = 0;
		std::uint8_t m_secondFlag = 0;
		std::uint8_t m_trailingCommands = 0;
	};

	// A presence flag, then a unit when it is set; null without one.
	sys::Pointer<RuntimeExecutionUnit> readOptionalExecutionUnit(file::InFileStream& stream);

	// The input target's attribute record, read from the declaration the flag selects.
	const RuntimeAttributeDeclaration& getTargetAttribute(const RuntimeInputTarget& target, bool targetDeclaration);
	core::ConstVariableView getTargetAttributeValue(const RuntimeInputTarget& target, bool firstList);
	// The return record of the target's slot.
	const RuntimeReturnDeclaration& getTargetReturn(const RuntimeReturnTarget& target, bool targetDeclaration);
	// Where the input target's attribute reads from.
	RuntimeReturnTarget getReturnTargetOf(const RuntimeInputTarget& target);

	namespace impl
	{
		// A pooled run: an 8-bit count and, when it is not 0, a 32-bit start
		// index. The run must lie inside a pool of `poolSize` elements (else
		// FileException); {null, 0} for a count of 0.
		template <class T>
		struct PooledRun
		{
			const T* pData = nullptr;
			std::uint8_t count = 0;
		};
		// Reads the count and start; refuses a run outside the pool.
		std::pair<std::uint8_t, std::uint32_t> readPooledSpan(file::InFileStream& stream, std::uint64_t poolSize, const char* poolName);

		template <class T>
		PooledRun<T> readPooledRun(file::InFileStream& stream, const T* pool, std::uint64_t poolSize, const char* poolName);

		template <class T>
		PooledRun<T> readPooledRun(file::InFileStream& stream, const T* pool, std::uint64_t poolSize, const char* poolName)
		{
			const auto [count, start] = readPooledSpan(stream, poolSize, poolName);
			return count ? PooledRun<T>{pool + start, count} : PooledRun<T>{};
		}

		// Throws the stream's error for damaged block data.
		[[noreturn]] void refuseBlockData(const std::string& problem);
	}
}
