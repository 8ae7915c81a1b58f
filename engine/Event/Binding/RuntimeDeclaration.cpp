#include "engine/Event/Binding/RuntimeDeclaration.h"

#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"
#include "sdk/System/Format.h"


namespace vl::event
{
	namespace
	{
		// A count of records that each take at least one byte of the block.
		std::uint32_t readDeclarationCount(file::InFileStream& stream, const char* what)
		{
			const std::uint32_t count = stream.ReadUInt();
			if (count > stream.GetSize() - stream.GetPosition())
				impl::refuseBlockData(sys::format("{} {} run past the end of the block", count, what));
			return count;
		}

		// Broken-source data: two bytes after a size check; past the end
		// both bytes read as "none".
		BrokenSourceData readBrokenSource(file::InFileStream& stream)
		{
			stream.CheckDebugSize(2);
			if (stream.GetSize() - stream.GetPosition() < 2)
			{
				stream.SetPosition(stream.GetSize());
				return BrokenSourceData{};
			}
			BrokenSourceData source;
			source.brokenMarker = stream.ReadRawByte();
			source.sourceSlot = stream.ReadRawByte();
			return source;
		}
	}

	[[noreturn]] void impl::refuseBlockData(const std::string& problem)
	{
		throw file::FileException(sys::format("Damaged script block: {}.", problem));
	}

	std::pair<std::uint8_t, std::uint32_t> impl::readPooledSpan(file::InFileStream& stream, std::uint64_t poolSize, const char* poolName)
	{
		const std::uint8_t count = stream.ReadByte();
		if (count == 0)
			return {0, 0};
		const std::uint32_t start = stream.ReadUInt();
		if (start > poolSize || poolSize - start < count)
			refuseBlockData(sys::format("{} entries from {} lie outside the {} entries of the {}", count, start, poolSize, poolName));
		return {count, start};
	}

	// Declaration storage

	RuntimeDeclarationStorage::RuntimeDeclarationStorage(file::InFileStream& stream)
	{
		const std::uint32_t returnCount = readDeclarationCount(stream, "runtime returns");
		vReturns.Reserve(returnCount);
		for (std::uint32_t i = 0; i < returnCount; ++i)
		{
			RuntimeReturnDeclaration& record = vReturns.EmplaceBack();
			record.SetBrokenSource(readBrokenSource(stream));
			record.type = stream.ReadValue<core::TypeId>();
			record.isReference = stream.ReadBool();
		}
		const std::uint32_t attributeCount = readDeclarationCount(stream, "runtime attributes");
		vAttributes.Reserve(attributeCount);
		for (std::uint32_t i = 0; i < attributeCount; ++i)
		{
			RuntimeAttributeDeclaration& record = vAttributes.EmplaceBack();
			record.SetBrokenSource(readBrokenSource(stream));
			record.type = stream.ReadValue<core::TypeId>();
			record.isReference = stream.ReadBool();
			record.canBeNull = stream.ReadBool();
			record.brokenPinCount = stream.ReadByte();
		}
		const std::uint32_t argumentCount = readDeclarationCount(stream, "delegate arguments");
		vDelegateArguments.Reserve(argumentCount);
		for (std::uint32_t i = 0; i < argumentCount; ++i)
		{
			RuntimeDelegateArgument& argument = vDelegateArguments.EmplaceBack();
			argument.type = stream.ReadValue<core::TypeId>();
			argument.flag = stream.ReadBool();
		}
		const std::uint32_t delegateCount = readDeclarationCount(stream, "delegate declarations");
		vDelegates.Reserve(delegateCount);
		for (std::uint32_t i = 0; i < delegateCount; ++i)
		{
			const auto run = impl::readPooledRun(stream, vDelegateArguments.Data(), vDelegateArguments.Size(), "delegate arguments");
			vDelegates.EmplaceBack(RuntimeDelegateDeclaration{run.pData, run.count});
		}
	}

	RuntimeDeclarationStorage::~RuntimeDeclarationStorage()
	{
		// Delegate arguments and declarations go before the pins.
		vDelegateArguments.Clear();
		vDelegates.Clear();
		vReturns.Clear();
		vAttributes.Clear();
	}

	// Declarations

	RuntimeDeclaration::RuntimeDeclaration(file::InFileStream& stream, const RuntimeDeclarationStorage& storage)
	{
		const auto attributes = impl::readPooledRun(stream, storage.vAttributes.Data(), storage.vAttributes.Size(), "runtime attributes");
		const auto returns = impl::readPooledRun(stream, storage.vReturns.Data(), storage.vReturns.Size(), "runtime returns");
		const auto inDelegates = impl::readPooledRun(stream, storage.vDelegates.Data(), storage.vDelegates.Size(), "delegate declarations");
		const auto outDelegates = impl::readPooledRun(stream, storage.vDelegates.Data(), storage.vDelegates.Size(), "delegate declarations");
		m_pAttributes = attributes.pData;
		m_numAttributes = attributes.count;
		m_pReturns = returns.pData;
		m_numReturns = returns.count;
		m_pInDelegates = inDelegates.pData;
		m_numInDelegates = inDelegates.count;
		m_pOutDelegates = outDelegates.pData;
		m_numOutDelegates = outDelegates.count;
		m_numInputs = stream.ReadByte();
		m_numOutputs = stream.ReadByte();
	}

	RuntimeDeclaration::RuntimeDeclaration(std::vector<RuntimeAttributeDeclaration> attributes, std::vector<RuntimeReturnDeclaration> returns,
		std::uint8_t numInputs, std::uint8_t numOutputs)
		: m_numInputs(numInputs), m_numOutputs(numOutputs), m_pOwnedPins(std::make_unique<OwnedPins>(OwnedPins{std::move(attributes), std::move(returns)}))
	{
		PointAtOwnedPins();
	}

	RuntimeDeclaration::RuntimeDeclaration(const RuntimeDeclaration& other)
		: m_pAttributes(other.m_pAttributes), m_pReturns(other.m_pReturns), m_pInDelegates(other.m_pInDelegates),
		  m_pOutDelegates(other.m_pOutDelegates), m_numInputs(other.m_numInputs), m_numOutputs(other.m_numOutputs),
		  m_numAttributes(other.m_numAttributes), m_numReturns(other.m_numReturns), m_numInDelegates(other.m_numInDelegates),
		  m_numOutDelegates(other.m_numOutDelegates)
	{
		if (other.m_pOwnedPins)
		{
			m_pOwnedPins = std::make_unique<OwnedPins>(*other.m_pOwnedPins);
			PointAtOwnedPins();
		}
	}

	RuntimeDeclaration& RuntimeDeclaration::operator=(const RuntimeDeclaration& other)
	{
		if (this != &other)
		{
			RuntimeDeclaration copy(other);
			*this = std::move(copy);
		}
		return *this;
	}

	RuntimeDeclaration::~RuntimeDeclaration() = default;

	void RuntimeDeclaration::PointAtOwnedPins() noexcept
	{
		m_pAttributes = m_pOwnedPins->vAttributes.empty() ? nullptr : m_pOwnedPins->vAttributes.data();
		m_numAttributes = static_cast<std::uint8_t>(m_pOwnedPins->vAttributes.size());
		m_pReturns = m_pOwnedPins->vReturns.empty() ? nullptr : m_pOwnedPins->vReturns.data();
		m_numReturns = static_cast<std::uint8_t>(m_pOwnedPins->vReturns.size());
	}

	// Execution units

	RuntimeExecutionUnit::RuntimeExecutionUnit(file::InFileStream& stream) : m_commandStorage(stream), m_declarationStorage(stream)
	{
		m_contextFlag = stream.ReadBool();
		m_secondFlag = stream.ReadBool();
		m_trailingCommands = stream.ReadByte();

		const std::uint32_t declarationCount = readDeclarationCount(stream, "runtime declarations");
		m_commandStorage.vDeclarations.Reserve(declarationCount);
		for (std::uint32_t i = 0; i < declarationCount; ++i)
			m_commandStorage.vDeclarations.EmplaceBack(stream, m_declarationStorage);

		// The commands are reserved up front: targets point at them, so they must not move.
		const std::uint32_t commandCount = readDeclarationCount(stream, "commands");
		if (commandCount < m_trailingCommands)
			impl::refuseBlockData(sys::format("{} trailing commands of {}", m_trailingCommands, commandCount));
		m_vCommands.Reserve(commandCount);
		RuntimeCommandDeserializationContext context{stream, m_commandStorage};
		for (std::uint32_t i = 0; i < commandCount; ++i)
			m_vCommands.EmplaceBack(context);

		m_commandStorage.ReadTargets(stream, [this](std::uint32_t index) -> const RuntimeCommand* {
			return index < m_vCommands.Size() ? &m_vCommands[index] : nullptr;
		});
	}

	RuntimeExecutionUnit::~RuntimeExecutionUnit() = default;

	sys::Pointer<RuntimeExecutionUnit> readOptionalExecutionUnit(file::InFileStream& stream)
	{
		if (!stream.ReadBool())
			return nullptr;
		return sys::makePointer<RuntimeExecutionUnit>(stream);
	}

	// Target operations

	const RuntimeAttributeDeclaration& getTargetAttribute(const RuntimeInputTarget& target, bool targetDeclaration)
	{
		return target.command->GetDeclaration(targetDeclaration).GetAttribute(target.slot);
	}

	core::ConstVariableView getTargetAttributeValue(const RuntimeInputTarget& target, bool firstList)
	{
		return target.command->GetAttributeValue(target.slot, firstList);
	}

	const RuntimeReturnDeclaration& getTargetReturn(const RuntimeReturnTarget& target, bool targetDeclaration)
	{
		return target.command->GetDeclaration(targetDeclaration).GetReturn(target.slot);
	}

	RuntimeReturnTarget getReturnTargetOf(const RuntimeInputTarget& target) { return target.command->GetReturnTarget(target.slot); }
}
