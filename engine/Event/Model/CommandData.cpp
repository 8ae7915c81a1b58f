#include "engine/Event/Model/CommandData.h"

#include "engine/Core/MapKeyError.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Nodes/MethodCallData.h"
#include "sdk/System/Format.h"

#include <stdexcept>
#include <unordered_map>

namespace vl::event
{
	namespace
	{
		struct CommandDataTables
		{
			CommandDataRegistry::DeclarationMap m_mDeclarations;
			std::unordered_map<const CommandDataDeclaration*, sys::Pointer<CommandDataDeclaration>> m_mFusedDeclarations;
			std::unordered_map<const CommandDataDeclaration*, CommandDataRegistry::Creator> m_mCommands;
			std::unordered_map<const CommandDataDeclaration*, CommandDataRegistry::Emplacer> m_mEmplaceCommands;
		};

		CommandDataTables& commandDataTables()
		{
			static CommandDataTables s_tables;
			return s_tables;
		}
	}

	sys::Generator<const Instance*> BaseCommandData::QueryDependencies() const
	{
		co_return;
	}

	void BaseCommandData::SetToDefault()
	{
		GetDeclaration().SetDefault(*this);
	}

	sys::Pointer<BaseCommandData> CommandDataDeclaration::CreateData() const
	{
		return CommandDataRegistry::CreateData(*this);
	}

	void CommandDataRegistry::RegisterDeclaration(const CommandDataDeclaration& declaration)
	{
		CommandDataTables& registry = commandDataTables();
		registry.m_mDeclarations.try_emplace(declaration.GetName(), declaration);
		if (!declaration.GetEntries().IsEmpty())
		{
			const sys::WStringView context = SymbolRegistry::RegisterAttributeContext(sys::format(u"CommandData_{}", declaration.GetName()));
			for (const CommandDataEntry& entry : declaration.GetEntries())
				SymbolRegistry::RegisterAttribute(context, entry);
		}
		if (declaration.IsPrivate())
			return;
		auto fused = registry.m_mFusedDeclarations.find(&declaration);
		if (fused == registry.m_mFusedDeclarations.end())
			fused = registry.m_mFusedDeclarations
						.try_emplace(&declaration, sys::makePointer<CommandDataDeclaration>(FusedMethodCallData::GenerateDeclaration(declaration)))
						.first;
		const CommandDataDeclaration& stored = *fused->second;
		registry.m_mDeclarations.try_emplace(stored.GetName(), stored);
		registry.m_mEmplaceCommands.try_emplace(&stored,
			[inner = &declaration](const CommandDataDeclaration& fusedDeclaration, void* buffer) -> BaseCommandData&
			{ return *new (buffer) FusedMethodCallData(CreateData(*inner), fusedDeclaration); });
	}

	void CommandDataRegistry::RegisterData(const CommandDataDeclaration& declaration, Creator creator, Emplacer emplacer)
	{
		commandDataTables().m_mCommands.try_emplace(&declaration, creator);
		commandDataTables().m_mEmplaceCommands.try_emplace(&declaration, std::move(emplacer));
	}

	const CommandDataDeclaration& CommandDataRegistry::GetDeclaration(sys::WStringView name)
	{
		return core::impl::findOrThrow(commandDataTables().m_mDeclarations, name).get();
	}

	const CommandDataDeclaration* CommandDataRegistry::TryGetDeclaration(sys::WStringView name) noexcept
	{
		const auto& declarations = commandDataTables().m_mDeclarations;
		const auto found = declarations.find(name);
		return found == declarations.end() ? nullptr : &found->second.get();
	}

	const CommandDataRegistry::DeclarationMap& CommandDataRegistry::GetRegisteredDeclarations() noexcept
	{
		return commandDataTables().m_mDeclarations;
	}

	const CommandDataDeclaration& CommandDataRegistry::GetFusedDeclaration(const CommandDataDeclaration& declaration)
	{
		return *core::impl::findOrThrow(commandDataTables().m_mFusedDeclarations, &declaration);
	}

	sys::Pointer<BaseCommandData> CommandDataRegistry::CreateData(const CommandDataDeclaration& declaration)
	{
		return core::impl::findOrThrow(commandDataTables().m_mCommands, &declaration)();
	}

	BaseCommandData& CommandDataRegistry::EmplaceData(const CommandDataDeclaration& declaration, void* buffer)
	{
		return core::impl::findOrThrow(commandDataTables().m_mEmplaceCommands, &declaration)(declaration, buffer);
	}

	CommandDataDeclaration BlockingCommandData::GenerateDeclaration()
	{
		CommandDataDeclaration::Entries entries;
		entries.EmplaceBack(CommandDataDeclaration::MakeEntry(u"IsBlocking", &BlockingCommandData::m_isBlocking, true));
		return CommandDataDeclaration(u"BlockingData", std::move(entries), false, false);
	}

	CommandDataDeclaration OverwriteCommandData::GenerateDeclaration()
	{
		CommandDataDeclaration::Entries entries;
		entries.EmplaceBack(CommandDataDeclaration::MakeEntry(u"Overwrite", &OverwriteCommandData::m_overwrite, true));
		return CommandDataDeclaration(u"OverwriteData", std::move(entries), false, false);
	}

	CommandDataDeclaration BlockingOverwriteCommandData::GenerateDeclaration()
	{
		CommandDataDeclaration::Entries entries;
		entries.EmplaceBack(CommandDataDeclaration::MakeEntry(u"IsBlocking", &BlockingOverwriteCommandData::m_isBlocking, true));
		entries.EmplaceBack(CommandDataDeclaration::MakeEntry(u"Overwrite", &BlockingOverwriteCommandData::m_overwrite, false));
		return CommandDataDeclaration(u"BlockingOverwriteData", std::move(entries), false, false);
	}
}
