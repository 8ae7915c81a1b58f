#include "engine/Event/Runtime/RuntimeMethod.h"

#include "engine/Core/VariableBinaryIO.h"
#include "engine/Event/Binding/RuntimeDeclaration.h"
#include "engine/Event/Bytecode/CallableAddress.h"
#include "engine/Event/Bytecode/GenericCall.h"
#include "engine/Event/Jit/JitGenericEntry.h"
#include "engine/Event/Log.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Runtime/InstanceDeserializationContext.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/RuntimeException.h"
#include "engine/Event/Runtime/RuntimeVariable.h"
#include "engine/Event/Runtime/YieldState.h"
#include "sdk/File/FileStream.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

namespace vl::event
{
	// Call addresses

	MethodCallAddress::MethodCallAddress(InstanceDeserializationContext& context, bool hasFinalizer)
	{
		file::InFileStream& stream = context.GetStream();
		m_pAddress = std::make_unique<CallableAddress>(stream);
		m_yielding = stream.ReadBool();
		m_name = stream.ReadWideString();
		if (const CommandDataDeclaration* declaration = context.ReadCommandDataDeclaration())
		{
			m_pData = CommandDataRegistry::CreateData(*declaration);
			for (const CommandDataEntry& entry : declaration->GetEntries())
				entry.SetValue(*m_pData, core::VariableBinaryIO::FromFileBinary(entry.GetTypeId(), stream));
		}
		if (hasFinalizer)
		{
			m_pFinalizer = std::make_unique<CallableAddress>(stream);
			const std::uint32_t count = stream.ReadUInt();
			if (count > stream.GetSize() - stream.GetPosition())
				impl::refuseBlockData(sys::format("{} finalizer entries run past the end of the block", count));
			m_vFinalizerEntries.reserve(count);
			for (std::uint32_t i = 0; i < count; ++i)
			{
				FinalizerEntry& entry = m_vFinalizerEntries.emplace_back();
				entry.value = stream.ReadUInt();
				entry.shortValue = stream.ReadUShort();
				entry.local = LocalLocation::Deserialize(stream);
			}
		}
	}

	MethodCallAddress::MethodCallAddress(MethodCallAddress&&) noexcept = default;
	MethodCallAddress::~MethodCallAddress() = default;

	// Methods

	RuntimeMethod::RuntimeMethod(InstanceDeserializationContext& context)
	{
		file::InFileStream& stream = context.GetStream();
		const RuntimeInstancePool& pool = context.GetPool();
		impl::readRuntimeBaseObject(*this, stream, sys::WStringView(pool.vCharacters.Data(), pool.vCharacters.Size()));
		m_hasUsedData = stream.ReadBool();
		m_methodType = stream.ReadByte();
		m_linkTime = stream.ReadBool();
		m_isConst = stream.ReadBool();
		m_unreadFlag = stream.ReadBool();
		m_secondNodeFlag = stream.ReadBool();
		m_compileFlag = stream.ReadBool();
		m_canYield = stream.ReadBool();
		m_finalizer = stream.ReadBool();
		m_invokable = stream.ReadBool();
		m_argumentSize = stream.ReadUInt();
		m_returnSize = stream.ReadUInt();
		m_virtualSlot = stream.ReadByte();

		const auto locals = context.ReadLocalList();
		m_pLocals = locals.Data();
		m_localCount = locals.Size();
		const auto arguments = context.ReadTypeList();
		m_pArgumentTypes = arguments.Data();
		m_argumentCount = arguments.Size();
		const auto returns = context.ReadTypeList();
		m_pReturnTypes = returns.Data();
		m_returnCount = returns.Size();
		m_trailingFlags[0] = stream.ReadByte();
		m_trailingFlags[1] = stream.ReadByte();

		if (!stream.ReadBool())
			return;
		m_pBody = std::make_unique<RuntimeExecutionUnit>(stream);
		const std::uint64_t addressCount = stream.ReadUInt64();
		if (addressCount > stream.GetSize() - stream.GetPosition())
			impl::refuseBlockData(sys::format("{} call addresses run past the end of the block", addressCount));
		m_mCallAddresses.reserve(static_cast<std::size_t>(addressCount));
		for (std::uint64_t i = 0; i < addressCount; ++i)
		{
			const std::uint64_t key = stream.ReadUInt64();
			m_mCallAddresses.try_emplace(key, context, m_finalizer);
		}
		const std::uint32_t entryNode = stream.ReadUInt();
		if (entryNode != 0xFFFFFFFFu)
		{
			if (entryNode >= m_pBody->GetNumCommands())
				impl::refuseBlockData(sys::format("entry node {} of a body with {} commands", entryNode, m_pBody->GetNumCommands()));
			m_pEntryNode = &m_pBody->GetCommand(entryNode);
		}
	}

	RuntimeMethod::RuntimeMethod(RuntimeMethod&&) noexcept = default;

	void RuntimeMethod::CompileJIT(JitGenerator& generator) const
	{
		if (!m_invokable || m_linkTime || !HasCallAddress(0))
			return;
		const MethodCallAddress& address = GetCallAddress(std::uint64_t(0));
		const CallableAddress& callable = address.GetAddress();
		const GenericCallLayout layout = makeGenericCallLayout(GetAttributes(), callable.GetArgumentSize(), GetReturns(), address.IsYielding(), true);
		emitGenericMethodEntry(generator, layout, GetAttributes(), this, callable, IsStatic());
	}

	void RuntimeMethod::Link(GenericEntry genericEntry)
	{
		m_genericEntry = genericEntry;
		m_pGenericCallable.reset();
		if (genericEntry || !m_invokable || !HasCallAddress(0))
			return;
		const MethodCallAddress& address = GetCallAddress(std::uint64_t(0));
		const CallableAddress& callable = address.GetAddress();
		if (!callable.GetBytecodeAddress())
			return;
		m_pGenericCallable = std::make_unique<GenericCallable>(GenericCallable{callable.GetBytecodeAddress(),
			makeGenericCallLayout(GetAttributes(), callable.GetArgumentSize(), GetReturns(), address.IsYielding(), false)});
	}
	RuntimeMethod::~RuntimeMethod() = default;

	const MethodCallAddress& RuntimeMethod::GetCallAddress(const BaseCommandData* data) const { return GetCallAddress(data ? data->Hash() : 0); }

	namespace
	{
		void refuseUninvokable(const RuntimeMethod& method)
		{
			if (!method.IsInvokable())
				throw VLRuntimeError(sys::format("Cannot dynamically invoke method '{}' as it is not marked [Invokable].", sys::toUtf8(method.GetObjectName())));
			// A block without generated code leaves the entry null; calling it would jump to address 0.
			if (!method.GetGenericEntry() && !method.GetGenericCallable())
				throw VLRuntimeError(sys::format("Cannot dynamically invoke method '{}' as it has no generated code.", sys::toUtf8(method.GetObjectName())));
		}

		// One pointer per view, as the pointer forms take them.
		template <class Call>
		void callWithViewPointers(sys::ArrayView<const core::ConstVariableView, std::uint8_t> arguments, Call&& call)
		{
			void* pointers[256];
			for (std::uint8_t i = 0; i < arguments.Size(); ++i)
				pointers[i] = const_cast<void*>(arguments[i].GetData());
			call(sys::ArrayView<void* const, std::uint8_t>(pointers, arguments.Size()));
		}
	}

	void RuntimeMethod::CallDirect(RuntimeInstanceObject* object, float dt, sys::ArrayView<void* const, std::uint8_t> arguments, OnReturn onReturn) const
	{
		refuseUninvokable(*this);
		try
		{
			if (m_genericEntry)
				g_interpreter.CallGenericJIT(m_genericEntry, dt, object, const_cast<const void* const*>(arguments.Data()), &onReturn);
			else
				callGenericInterpreted(reinterpret_cast<CodeEntry>(const_cast<char*>(m_pGenericCallable->address)), dt, object,
					const_cast<const void* const*>(arguments.Data()), m_pGenericCallable->layout, &onReturn);
		}
		catch (const RuntimeException& exception)
		{
			Log::Error(nullptr, "Exception while calling bind-method '{}': {}", sys::toUtf8(GetObjectName()), exception.what());
			throw;
		}
	}

	void RuntimeMethod::CallDirect(RuntimeInstanceObject* object, float dt, sys::ArrayView<const core::ConstVariableView, std::uint8_t> arguments,
		OnReturn onReturn) const
	{
		callWithViewPointers(arguments, [&](sys::ArrayView<void* const, std::uint8_t> pointers) { CallDirect(object, dt, pointers, onReturn); });
	}

	void RuntimeMethod::ExecuteDirect(YieldState& state, RuntimeInstanceObject* object, float dt, sys::ArrayView<void* const, std::uint8_t> arguments,
		OnReturn onReturn) const
	{
		refuseUninvokable(*this);
		if (!GetCallAddress(std::uint64_t(0)).IsYielding())
		{
			CallDirect(object, dt, arguments, onReturn);
			return;
		}
		try
		{
			if (m_genericEntry)
				g_interpreter.CallGenericYieldingJIT(m_genericEntry, dt, object, state, const_cast<const void* const*>(arguments.Data()), &onReturn);
			else
				callGenericYieldingInterpreted(reinterpret_cast<CodeEntry>(const_cast<char*>(m_pGenericCallable->address)), state, dt, object,
					const_cast<const void* const*>(arguments.Data()), m_pGenericCallable->layout, &onReturn);
		}
		catch (const RuntimeException& exception)
		{
			Log::Error(nullptr, "Exception while executing bind-method '{}': {}", sys::toUtf8(GetObjectName()), exception.what());
			throw;
		}
	}

	void RuntimeMethod::ExecuteDirect(YieldState& state, RuntimeInstanceObject* object, float dt,
		sys::ArrayView<const core::ConstVariableView, std::uint8_t> arguments, OnReturn onReturn) const
	{
		callWithViewPointers(arguments,
			[&](sys::ArrayView<void* const, std::uint8_t> pointers) { ExecuteDirect(state, object, dt, pointers, onReturn); });
	}

	void RuntimeMethod::ResumeDirect(YieldState& state, float dt, OnReturn onReturn)
	{
		// A call started the interpreted way names its layout on its stack.
		if (isGenericInterpretedState(state))
			resumeGenericInterpreted(state, dt, &onReturn);
		else
			g_interpreter.ResumeGeneric(state, dt, &onReturn);
	}
}
