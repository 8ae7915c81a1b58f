#pragma once
// The writer of one entry frame's instruction list. Every piece of script
// compilation writes through a generator: each Write operation makes exactly
// one instruction, stamps it with the source nodes being compiled and with a
// pending resume mark, and hands it to the installed interceptor or appends
// it to the list (reporting instructions that can raise a script error).
// Labels are objects: jumps point at them, and the instruction that places
// one owns it, so forward jumps need no patching here.

#include "engine/Event/Bytecode/BaseInstruction.h"
#include "engine/Event/Bytecode/Label.h"
#include "engine/Event/Bytecode/Location.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vl::event
{
	class BytecodeFixupStream;
	class CallableAddress;
	struct AttributeDefinition;
	struct ReturnTarget;
	class IFunctorEntry;
	class RuntimeCommand;
	class StaticSectionID;
	class TypeInfoData;
	struct FunctorInitParam;
	struct LocalVariableLifetimeRecord;
	struct OptimizerStats;
	struct TargetLocationInitParam;
	struct uint128_t;

	// How a direct call reaches its callee; the opcode follows the value.
	enum class CallType : std::uint8_t
	{
		// On an object popped from the stack.
		Object = 0,
		// On the current object.
		This = 1,
		Static = 2,
		// A script call that can raise a script error.
		Script = 3,
		Finalizer = 4,
	};

	// A generated instruction list, handed over by the generator; deletes its
	// instructions (and through the placing instructions its labels) from the back.
	class IntermediateBytecode
	{
	public:
		IntermediateBytecode() noexcept = default;
		explicit IntermediateBytecode(InstructionList&& instructions) noexcept;
		IntermediateBytecode(IntermediateBytecode&&) noexcept = default;
		IntermediateBytecode& operator=(IntermediateBytecode&& other) noexcept;
		~IntermediateBytecode();

		const InstructionList& GetInstructions() const noexcept { return m_vInstructions; }
		InstructionList& GetInstructions() noexcept { return m_vInstructions; }
		bool IsEmpty() const noexcept { return m_vInstructions.IsEmpty(); }

	private:
		void Release() noexcept;

		InstructionList m_vInstructions;
	};

	class BytecodeGenerator
	{
	public:
		using AppendNotification = sys::FunctionRef<void(BaseInstruction&)>;
		using YieldMarkNotification = sys::FunctionRef<void(BaseInstruction&, bool)>;
		using Interceptor = sys::FunctionRef<void(sys::Pointer<BaseInstruction>&&)>;
		using SourceRecord = InstructionSourceList;
		// The targets of a jump table or a multiplex; entry i is taken for index i.
		using LabelList = sys::Vector<const Label*, std::uint8_t>;

		// Puts the interceptor that was installed before back when it ends.
		class InterceptBlock
		{
		public:
			InterceptBlock(BytecodeGenerator* generator, Interceptor previous) noexcept : m_pGenerator(generator), m_previous(previous) {}
			InterceptBlock(InterceptBlock&& other) noexcept : m_pGenerator(other.m_pGenerator), m_previous(other.m_previous)
			{
				other.m_pGenerator = nullptr;
			}
			InterceptBlock(const InterceptBlock&) = delete;
			InterceptBlock& operator=(const InterceptBlock&) = delete;
			~InterceptBlock()
			{
				if (m_pGenerator)
					m_pGenerator->m_interceptor = m_previous;
			}

		private:
			BytecodeGenerator* m_pGenerator;
			Interceptor m_previous;
		};

		// Pops what PushSourceNode pushed when it ends.
		class SourceScope
		{
		public:
			SourceScope(BytecodeGenerator* generator, bool nested, const RuntimeCommand* command) noexcept
				: m_pGenerator(generator), m_nested(nested), m_pCommand(command)
			{
			}
			SourceScope(SourceScope&& other) noexcept : m_pGenerator(other.m_pGenerator), m_nested(other.m_nested), m_pCommand(other.m_pCommand)
			{
				other.m_pGenerator = nullptr;
			}
			SourceScope(const SourceScope&) = delete;
			SourceScope& operator=(const SourceScope&) = delete;
			~SourceScope()
			{
				if (m_pGenerator)
					m_pGenerator->PopSourceNode(*m_pCommand, m_nested);
			}
			bool IsNested() const noexcept { return m_nested; }

		private:
			BytecodeGenerator* m_pGenerator;
			bool m_nested;
			const RuntimeCommand* m_pCommand;
		};

		BytecodeGenerator() noexcept = default;
		explicit BytecodeGenerator(std::uint32_t capacity);
		explicit BytecodeGenerator(InstructionList&& instructions) noexcept;
		BytecodeGenerator(BytecodeGenerator&& other) noexcept;
		BytecodeGenerator(const BytecodeGenerator&) = delete;
		BytecodeGenerator& operator=(const BytecodeGenerator&) = delete;
		~BytecodeGenerator();

		// Called for every appended instruction whose notify flag is set.
		AppendNotification m_onAppend;
		// Called whenever an instruction is marked as a resume point.
		YieldMarkNotification m_onYieldMark;

		// The list and its instructions

		// Moves the instructions in, in order: no source, no mark, no interception, no notification.
		void AppendInstructions(InstructionList&& instructions);
		void RemoveAt(std::uint32_t index);
		bool IsEmpty() const noexcept { return m_vInstructions.IsEmpty(); }
		const InstructionList& GetInstructions() const noexcept { return m_vInstructions; }
		IntermediateBytecode Generate() &&;
		// Runs every instruction's fix-up; an instruction that became empty is
		// deleted, every other one is handed to `visit` afterwards.
		void Fixup(const BytecodeFixupStream& stream, sys::FunctionRef<void(const BaseInstruction&)> visit = {});
		void Optimize(sys::WStringView name, LocalVariableLifetimeRecord& lifetimes, OptimizerStats* stats,
					  sys::FunctionRef<void(const BaseInstruction&, BaseInstruction*)> callback);

		// Sources

		// Nested on a non-empty stack: adds the command to the current record;
		// otherwise starts a record of its own.
		[[nodiscard]] SourceScope PushSourceNode(const RuntimeCommand& command, bool nested);

		// Labels and jumps

		sys::Pointer<Label> AddFutureLabel(bool yieldTarget);
		const Label& AddLabel(bool yieldTarget);
		const Label& PlaceLabel(sys::Pointer<Label>&& label);
		void PlaceLabelIf(sys::Pointer<Label>&& label);
		// Places a new label behind whatever `write` emits.
		void AddWrapLabel(sys::FunctionRef<void(const Label&)> write);
		sys::Pointer<Label> BeginWriteJump();
		sys::Pointer<Label> BeginWriteJumpIf();
		sys::Pointer<Label> BeginWriteJumpIfNot();
		sys::Pointer<Label> BeginWriteCheckNullRefGuarded();
		// The list lives in the instruction and stays valid as long as it does.
		LabelList& BeginWriteJumpTable();
		LabelList& WriteBeginMultiplex(const LocalLocation& state, const Label& exit);

		// Interception: while the block lives, instructions go to the interceptor.
		// An interceptor may drop instructions, but not those whose label list,
		// placeholder or label the writer hands back (VLRuntimeError).
		[[nodiscard]] InterceptBlock InterceptInstructions(Interceptor interceptor) noexcept;

		// Constants
		void WritePushIntConst(std::int32_t value);
		void WritePushFloatConst(float value);
		void WritePushByteConst(std::uint8_t value);
		void WritePushDwordConst(std::uint64_t value);
		void WritePushQwordConst(const uint128_t& value);
		void WritePushStringConst(std::u16string&& value);
		// The struct's bytes; the type must be registered.
		void WritePushStructConst(sys::Pointer<char[]>&& bytes, std::uint8_t structType);
		void WritePushObjectConst(const void* object, std::uint8_t objectType);
		void WritePushAddress(const CallableAddress& address);
		void WritePushIntArrayConst(sys::Vector<std::int32_t, std::uint32_t>&& values);
		void WritePushFloatArrayConst(sys::Vector<float, std::uint32_t>&& values);
		void WritePushByteArrayConst(sys::Vector<std::uint8_t, std::uint32_t>&& values);
		void WritePushStringArrayConst(sys::Vector<std::u16string, std::uint32_t>&& values);
		void WritePushStructArrayConst(const void* elements, std::uint32_t count, std::uint8_t structType);
		void WritePushObjectArrayConst(sys::Vector<void*, std::uint32_t>&& objects, std::uint8_t objectType);

		// Stack shape and frame
		void WriteDup(std::uint8_t size);
		void WritePop(std::uint8_t size);
		// A Pop of 0xFFFFFFFF bytes whose size the caller sets later; 0 removes it in Fixup.
		std::uint32_t& WritePopPlaceholder();
		void WriteAddSpace(std::uint32_t size);
		std::uint32_t& WriteAddSpacePlaceholder();
		void WriteCopyDwordToTop(std::uint8_t distance);
		void WriteMoveDwordToTop(std::uint8_t distance);
		void WriteSwapThis();
		void WriteSwapWord();
		void WriteSwapDword();
		void WriteNoOp();
		void WriteSetFrame();
		void WriteRestoreFrame();

		// Loads and stores
		void WriteLoadWord(const TargetLocation& location);
		void WriteLoadByte(const TargetLocation& location);
		void WriteLoadDword(const TargetLocation& location);
		void WriteLoadAsRef(const TargetLocation& location);
		void WriteLoadQword(const TargetLocation& location);
		void WriteStoreWord(const TargetLocation& location);
		void WriteStoreByte(const TargetLocation& location);
		void WriteStoreDword(const TargetLocation& location);
		void WriteStoreQword(const TargetLocation& location);
		void WriteStoreString(const TargetLocation& location, bool init);
		void WriteStoreStruct(const TargetLocation& location, std::uint8_t structType, bool init);
		void WriteStoreObject(const TargetLocation& location, std::uint8_t objectType, bool init);
		void WriteLoadThis();
		void WriteStoreThis();
		void WriteLoadDt();
		void WriteReadWord();
		void WriteReadByte();
		void WriteReadDword();
		void WriteReadQword();
		void WriteCopyWord();
		void WriteCopyByte();
		void WriteCopyDword();
		void WriteCopyQword();
		void WriteCopyString(bool init);
		void WriteCopyStruct(std::uint8_t structType, bool init);
		void WriteCopyObject(std::uint8_t objectType, bool init);

		// Initialisation and destruction of variables
		void WriteInitWord(const TargetVariableLocation& location);
		void WriteInitByte(const TargetVariableLocation& location);
		void WriteInitString(const TargetVariableLocation& location);
		void WriteInitStruct(const TargetVariableLocation& location, std::uint8_t structType);
		void WriteInitDword(const TargetVariableLocation& location);
		void WriteInitQword(const TargetVariableLocation& location);
		void WriteDestroyString(const TargetVariableLocation& location);
		void WriteDestroyStruct(const TargetVariableLocation& location, std::uint8_t structType);
		void WriteDestroyObject(const TargetVariableLocation& location, std::uint8_t objectType);
		void WriteInitDelegate(const ThisLocation& location);
		void WriteDestroyDelegate(const ThisLocation& location);
		void WriteInitMultiplex(const LocalLocation& location);
		void WriteDestroyMultiplex(const LocalLocation& location);
		void WriteDestroyYieldOperation(const LocalLocation& location);

		// Arrays
		void WriteLoadArraySize();
		void WriteLoadArrayMaxIndex();
		void WriteLoadArrayWord();
		void WriteLoadArrayByte();
		void WriteLoadArrayDword();
		void WriteLoadArrayQword();
		void WriteLoadArrayAsRef(std::uint8_t width);
		void WriteStoreArrayWord();
		void WriteStoreArrayByte();
		void WriteStoreArrayString();
		void WriteStoreArrayStruct(std::uint8_t structType);
		void WriteStoreArrayObject(std::uint8_t objectType);
		void WriteStoreArrayDword();
		void WriteStoreArrayQword();

		// Constant tables
		void WriteLoadTableInt(sys::Vector<std::int32_t, std::uint8_t>&& values);
		void WriteLoadTableFloat(sys::Vector<float, std::uint8_t>&& values);
		void WriteLoadTableByte(sys::Vector<std::uint8_t, std::uint8_t>&& values);
		void WriteLoadTableString(sys::Vector<std::u16string, std::uint8_t>&& values);
		void WriteLoadTableObject(sys::Vector<void*, std::uint8_t>&& objects, std::uint8_t objectType);
		void WriteLoadTableStruct(const void* elements, std::uint8_t count, std::uint8_t structType);
		void WriteSearchTableString(sys::Vector<std::u16string, std::uint8_t>&& values);

		// Delegates
		void WriteLoadDelegateSize(const TargetLocationNoLocal& location);
		void WriteLoadDelegateValue(const TargetLocationNoLocal& location);
		void WriteCallDelegate(const TargetLocationNoLocal& location);
		void WriteAddDelegate(const TargetLocationNoLocal& location);
		void WriteRemoveDelegate(const TargetLocationNoLocal& location);
		void WriteInvokeDelegate();

		// Arithmetic and conversion
		void WriteAddInt();
		void WriteAddFloat();
		void WriteSubInt();
		void WriteSubFloat();
		void WriteMulInt();
		void WriteMulFloat();
		void WriteDivInt();
		void WriteDivFloat();
		void WriteModInt();
		void WriteModFloat();
		void WriteXorInt();
		void WriteInvertBool();
		void WriteIncrementInt();
		void WriteDecrementInt();
		void WriteIncrementLocalInt(const LocalLocation& location);
		void WriteDecrementLocalInt(const LocalLocation& location);
		void WriteIntToFloat();
		void WriteFloatToInt();

		// Comparisons
		void WriteEqualsWord();
		void WriteNotEqualsWord();
		void WriteLessWord();
		void WriteLessEqualsWord();
		void WriteGreaterWord();
		void WriteGreaterEqualsWord();
		void WriteEqualsString();
		void WriteNotEqualsString();
		void WriteEqualsStruct(std::uint8_t structType);
		void WriteNotEqualsStruct(std::uint8_t structType);
		void WriteEqualsDword();
		void WriteNotEqualsDword();
		void WriteEqualsQword();
		void WriteNotEqualsQword();
		void WriteEqualsObject(std::uint8_t objectType);
		void WriteNotEqualsObject(std::uint8_t objectType);
		void WriteIsObjectValid(std::uint8_t objectType);
		void WriteIsObjectInvalid(std::uint8_t objectType);

		// Jumps, checks and casts
		void WriteJump(const Label& label);
		void WriteJumpIfNot(const Label& label);
		void WriteJumpIf(const Label& label);
		void WriteJumpIfInspectNull(const Label& label);
		void WriteJumpIfInspectNotNull(const Label& label);
		void WriteInspectInRange(std::int32_t bound);
		void WriteCheckNullRef(std::uint8_t depth);
		void WriteStackUnwind(const Label* guard, bool interleaved, bool keepObject);
		void WriteStackUnwindInterrupt(bool keepObject);
		void WriteTypeCheck(const TypeInfoData& type);
		void WriteTypeCast(const TypeInfoData& type, bool throwing);
		void WriteTypeCastOwner(const TypeInfoData& type, bool throwing);

		// Calls and entries
		// Throws std::out_of_range for a name that is not registered; nothing is written then.
		void WriteCallNative(sys::StringView name);
		void WriteCallFunctor(sys::Pointer<IFunctorEntry>&& entry, sys::StringView name);
		// Calls of functors registered by name, with the parameter the functor
		// makes its entry from: an init flag, a location with its init flag, a
		// variable or a local. A name that is not registered throws
		// std::out_of_range, a functor taking another parameter VLRuntimeError;
		// nothing is written then.
		void WriteCallRegisteredFunctor(sys::StringView name, FunctorInitParam flag);
		void WriteCallRegisteredFunctor(sys::StringView name, const TargetLocationInitParam& target);
		void WriteCallRegisteredFunctor(sys::StringView name, const TargetVariableLocation& variable);
		void WriteCallRegisteredFunctor(sys::StringView name, const LocalLocation& local);
		// The cast functors: the target class, and for the location casts the
		// target and the stored object type (defined with the casts).
		void WriteCallRegisteredFunctor(sys::StringView name, const TypeInfoData& type);
		void WriteCallRegisteredFunctor(sys::StringView name, const TargetLocation& target, const TypeInfoData& type, std::uint8_t objectType);
		void WriteCallRegisteredFunctor(sys::StringView name, const TargetLocation& target, std::uint8_t objectType);
		void WriteCall(const CallableAddress& address, CallType type);
		void WriteCallVirtual(std::uint8_t slot, bool canYield);
		void WriteIsEntryActive(std::uint8_t slot, bool self);
		void WriteIsEntryActiveStatic(const StaticLocation& location);
		void WriteInterruptEntry(std::uint8_t slot, bool self);
		void WriteInterruptEntryStatic(const StaticLocation& location);
		void WriteReturn();

		// Reflected members of the object on the stack: a typed load or store at
		// a fixed offset, else a call of the member's accessor functor.
		void WriteAttributeGetter(const std::optional<ReturnTarget>& target, bool asReference, const AttributeDefinition& definition);
		void WriteAttributeSetter(const AttributeDefinition& definition);
		void WriteAttributeCopy(const AttributeDefinition& definition);

		// Yield frames, yields and multiplexing
		void WriteBeginYieldFrame(std::uint8_t slot, std::uint32_t size);
		void WriteBeginYieldFrameStatic(const StaticLocation& location, std::uint32_t size);
		void WriteYield(const Label& label);
		void WriteYieldIf(const Label& label);
		void WriteYieldIfNot(const Label& label);
		void WriteYieldOperation(const LocalLocation& location, bool notify);
		void WriteRunTimer(const LocalLocation& location);
		void WriteBeginMultiplexDynamic(const LocalLocation& state, const Label& exit);
		void WriteExitMultiplex();
		void WriteEndMultiplex();

		// Conveniences over the operations above
		void WritePop8() { WritePop(8); }
		void WritePop16() { WritePop(16); }
		void WriteDup8() { WriteDup(8); }
		void WriteDup16() { WriteDup(16); }
		void WriteLoadDword(const LocalLocation& location) { WriteLoadDword(TargetLocation(location)); }
		void WriteStoreDword(const LocalLocation& location) { WriteStoreDword(TargetLocation(location)); }
		void WriteLoadLocal(const LocalLocation& location, bool asRef)
		{
			if (asRef)
				WriteLoadAsRef(TargetLocation(location));
			else
				WriteLoadDword(TargetLocation(location));
		}
		void WritePushNullObject() { WritePushObjectConst(nullptr, 0xFF); }
		void WritePushThisAddress(const CallableAddress& address)
		{
			WriteLoadThis();
			WritePushAddress(address);
		}

	private:
		friend class SourceScope;
		friend class InterceptBlock;

		// Null when an interceptor left the instruction behind (it is deleted then).
		template <class T, class... Args>
		T* WriteInstruction(Args&&... args);
		// The emission steps after the factory.
		BaseInstruction* Emit(sys::Pointer<BaseInstruction>&& instruction, bool isLabel);
		template <class T>
		void WriteRegisteredFunctor(sys::StringView name, const T& parameter);

		void PopSourceNode(const RuntimeCommand& command, bool nested) noexcept;
		void ApplyCurrentSource(BaseInstruction& instruction) const;
		void MarkInstructionAsYield(BaseInstruction& instruction, bool atStart);

		Interceptor m_interceptor;
		InstructionList m_vInstructions;
		sys::Vector<SourceRecord, std::uint8_t> m_vSourceStack;
		bool m_pendingYieldMark = false;
	};

	// Free writers, each one LoadDword.
	// The current object's context (its 8 bytes at offset 8).
	void writeLoadThisContext(BytecodeGenerator& generator);
	// The current object's owner (its 8 bytes at offset 40).
	void writeLoadThisOwner(BytecodeGenerator& generator);
	// The owner of the object whose address is on the stack.
	void writeLoadIndirectOwner(BytecodeGenerator& generator);
	void writeLoadPointer(BytecodeGenerator& generator, const TargetLocation& location);
	// The section's static variable "{section}.<CONTEXT>"; throws std::out_of_range when it is not registered.
	void writeLoadSectionContext(BytecodeGenerator& generator, const StaticSectionID& section);
	// The section's context, or the current object's without a section.
	void writeLoadContext(BytecodeGenerator& generator, const StaticSectionID* section);

	namespace impl
	{
		void writeCallFunctor(BytecodeGenerator& generator, sys::Pointer<IFunctorEntry>&& entry, sys::StringView name);
	}
}
