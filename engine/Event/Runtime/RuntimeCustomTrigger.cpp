#include "engine/Event/Runtime/RuntimeCustomTrigger.h"

#include "engine/Event/Bytecode/GenericCall.h"

#include "engine/Event/Bytecode/CallableAddress.h"
#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Jit/JitGenericEntry.h"
#include "engine/Event/Runtime/InstanceDeserializationContext.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/RuntimeInstanceObject.h"
#include "sdk/File/FileStream.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

namespace vl::event
{
	RuntimeCustomTrigger::RuntimeCustomTrigger(InstanceDeserializationContext& context, const StaticSectionID& section)
	{
		file::InFileStream& stream = context.GetStream();
		const RuntimeInstancePool& pool = context.GetPool();
		impl::readRuntimeBaseObject(*this, stream, sys::WStringView(pool.vCharacters.Data(), pool.vCharacters.Size()));
		m_pEntry = std::make_unique<CallableAddress>(stream);
		if (IsStatic())
		{
			std::u16string symbol = stream.ReadWideString();
			const std::uint32_t offset = stream.ReadUInt();
			auto location = std::make_unique<StaticVariableOffset>(section, offset, std::move(symbol));
			SymbolRegistry::RegisterStaticVariable(*location);
			m_location = std::move(location);
		}
		else
			m_location = stream.ReadByte();
		m_tracked = stream.ReadBool();
		m_invokable = stream.ReadBool();
		m_thirdFlag = stream.ReadBool();
		const auto parameters = context.ReadTypeList();
		m_pParameterTypes = parameters.Data();
		m_parameterCount = parameters.Size();
		if (stream.ReadBool())
			m_pFinalizer = std::make_unique<CallableAddress>(stream);
	}

	RuntimeCustomTrigger::RuntimeCustomTrigger(RuntimeCustomTrigger&&) noexcept = default;

	void RuntimeCustomTrigger::CompileJIT(JitGenerator& generator) const
	{
		if (m_invokable)
			emitGenericTriggerEntry(generator, GetAttributes(), this, *m_pEntry, m_tracked, IsStatic());
	}

	void RuntimeCustomTrigger::Link(GenericEntry genericEntry)
	{
		m_genericEntry = genericEntry;
		m_pGenericCallable.reset();
		if (genericEntry || !m_invokable || !m_pEntry->GetBytecodeAddress())
			return;
		m_pGenericCallable = std::make_unique<GenericCallable>(GenericCallable{m_pEntry->GetBytecodeAddress(),
			makeGenericCallLayout(GetAttributes(), m_pEntry->GetArgumentSize(), {}, false, false)});
	}

	RuntimeCustomTrigger::~RuntimeCustomTrigger()
	{
		if (const auto* location = std::get_if<std::unique_ptr<StaticVariableOffset>>(&m_location); location && *location)
			SymbolRegistry::UnregisterStaticVariable(**location);
	}

	bool RuntimeCustomTrigger::CallDirect(RuntimeInstanceObject* object, float dt, sys::ArrayView<void* const, std::uint8_t> arguments) const
	{
		if (!m_invokable)
			throw VLRuntimeError(
				sys::format("Cannot dynamically invoke custom-trigger '{}' as it is not marked [Invokable].", sys::toUtf8(GetObjectName())));
		// A block without generated code leaves the entry null; calling it would jump to address 0.
		if (m_genericEntry)
			return g_interpreter.CallGenericEntryJIT(m_genericEntry, dt, object, const_cast<const void* const*>(arguments.Data()));
		if (!m_pGenericCallable)
			throw VLRuntimeError(sys::format("Cannot dynamically invoke custom-trigger '{}' as it has no generated code.", sys::toUtf8(GetObjectName())));
		callGenericInterpreted(reinterpret_cast<CodeEntry>(const_cast<char*>(m_pGenericCallable->address)), dt, object,
			const_cast<const void* const*>(arguments.Data()), m_pGenericCallable->layout, nullptr);
		return false;
	}

	bool RuntimeCustomTrigger::CallDirect(RuntimeInstanceObject* object, float dt, sys::ArrayView<const core::ConstVariableView, std::uint8_t> arguments) const
	{
		// One pointer per view, the array rounded up to 16 bytes.
		void* pointers[(255 + 1) & ~1u];
		for (std::uint8_t i = 0; i < arguments.Size(); ++i)
			pointers[i] = const_cast<void*>(arguments[i].GetData());
		return CallDirect(object, dt, sys::ArrayView<void* const, std::uint8_t>(pointers, arguments.Size()));
	}

	bool RuntimeCustomTrigger::IsActive(const RuntimeInstanceObject& object) const { return object.IsTriggerActive(std::get<std::uint8_t>(m_location)); }

	bool RuntimeCustomTrigger::IsActive(const RuntimeInstance&) const
	{
		const StaticVariableOffset& location = *std::get<std::unique_ptr<StaticVariableOffset>>(m_location);
		return g_interpreter.GetStaticFrameStorage(location.GetSection().GetIndex()).IsActive(location.GetOffset());
	}
}
