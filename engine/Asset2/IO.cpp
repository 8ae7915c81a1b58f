#include "engine/Asset2/IO.h"

#include "engine/Asset2/BlockHandler.h"
#include "engine/Asset2/Declaration.h"
#include "engine/Asset2/Log.h"
#include "engine/Asset2/Registry.h"
#include "engine/Asset2/Storage.h"
#include "engine/Core/TypeRegistry.h"
#include "engine/Core/VariableBinaryIO.h"
#include "engine/Core/VariableParseContext.h"
#include "engine/Game/ExtentionAttributes.h"
#include "engine/YAML/MapNode.h"
#include "engine/YAML/RootDoc.h"
#include "engine/YAML/ValueNode.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileIO.h"
#include "sdk/File/FileStream.h"
#include "sdk/File/FileSystem.h"
#include "sdk/File/Path.h"
#include "sdk/File/WorkingDirectory.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"

#include <cstring>
#include <stdexcept>
#include <utility>

namespace vl::asset2
{
	namespace
	{
		constexpr std::uint32_t FILE_VERSION = 4;

		// Smallest header of a plain block: UID, three string lengths, time and flag.
		constexpr std::uint64_t MinHeaderBytes = 8 + 3 * 4 + 8 + 1;

		bool isSeparator(char16_t ch) noexcept { return ch == u'\\' || ch == u'/'; }

		// A name that stays inside its folder: not empty, "." or "..", and no separator.
		bool isPlainName(sys::WStringView name) noexcept
		{
			if (name.IsEmpty() || name == sys::WStringView(u".") || name == sys::WStringView(u".."))
				return false;
			for (char16_t ch : name)
				if (isSeparator(ch) || ch == u':' || ch == u'\0')
					return false;
			return true;
		}

		// "{block}\" followed by plain folder names, each ending with "\".
		bool isBlockPath(sys::WStringView path, sys::WStringView block) noexcept
		{
			if (path.Size() <= block.Size() || !path.StartsWith(block) || path[block.Size()] != u'\\')
				return false;
			sys::WStringView rest = path.SubView(block.Size() + 1);
			while (!rest.IsEmpty())
			{
				const auto [folder, after] = rest.SplitFirst(u'\\');
				if (folder.Size() == rest.Size() || !isPlainName(folder))
					return false;
				rest = after;
			}
			return true;
		}

		// True for a text that is not empty and does not begin with "0".
		bool parseFlag(sys::WStringView text) noexcept { return !text.IsEmpty() && text[0] != u'0'; }

		sys::WStringView lastExtensionRemoved(sys::WStringView fileName) noexcept
		{
			const std::size_t dot = fileName.FindLast(u'.');
			return dot == sys::WStringView::npos ? fileName : fileName.SubView(0, dot);
		}

		sys::WStringView fileNameOf(sys::WStringView path) noexcept
		{
			for (std::size_t i = path.Size(); i > 0; --i)
				if (isSeparator(path[i - 1]))
					return path.SubView(i);
			return path;
		}

		sys::WStringView folderOf(sys::WStringView path) noexcept
		{
			for (std::size_t i = path.Size(); i > 0; --i)
				if (isSeparator(path[i - 1]))
					return path.SubView(0, i - 1);
			return {};
		}

		std::u16string withTrailingSeparator(std::u16string path)
		{
			if (path.empty() || !isSeparator(path.back()))
				path.push_back(u'\\');
			return path;
		}

		// Separators compared as one kind.
		bool startsWithPath(sys::WStringView path, sys::WStringView prefix) noexcept
		{
			if (path.Size() < prefix.Size())
				return false;
			for (std::size_t i = 0; i < prefix.Size(); ++i)
			{
				const char16_t a = path[i];
				const char16_t b = prefix[i];
				if (a != b && !(isSeparator(a) && isSeparator(b)))
					return false;
			}
			return true;
		}

		const yaml::MapNode& emptyMap()
		{
			static const yaml::MapNode empty;
			return empty;
		}

		// A malformed asset file: logged with its path, the file skipped.
		class MalformedAssetFile : public std::runtime_error
		{
		public:
			using std::runtime_error::runtime_error;
		};

		// The map under the key; empty when the key is missing; a node of
		// another kind makes the file malformed.
		const yaml::MapNode& optionalMap(const yaml::MapNode& parent, sys::WStringView key)
		{
			const yaml::BaseNode* node = parent.GetNodeSafe(key);
			if (!node)
				return emptyMap();
			const yaml::MapNode* map = node->As<yaml::MapNode>();
			if (!map)
				throw MalformedAssetFile(sys::format("\"{}\" is no map", key));
			return *map;
		}

		sys::WStringView requiredValue(const yaml::MapNode& parent, sys::WStringView key)
		{
			const yaml::ValueNode* value = parent.GetValueNode(key);
			if (!value)
				throw MalformedAssetFile(sys::format("\"{}\" is missing or no value", key));
			return value->GetValue();
		}

		// The checked reads of a binary block: a field that runs past the end
		// of the data fails instead of reading zeros.
		class BlockReader
		{
		public:
			explicit BlockReader(file::InFileStream& stream) noexcept : m_stream(stream), m_debug(stream.IsDebug()) {}

			std::int32_t ReadCount()
			{
				Require(m_debug ? 8 : 4);
				return m_stream.ReadInt();
			}
			std::uint64_t ReadUInt64()
			{
				Require(m_debug ? 12 : 8);
				return m_stream.ReadUInt64();
			}
			std::u16string ReadWide()
			{
				const std::uint64_t header = m_debug ? 12 : 4;
				Require(header);
				std::uint32_t length = 0;
				std::memcpy(&length, m_stream.GetRemaining().Data() + header - 4, sizeof(length));
				Require(header + std::uint64_t(length) * sizeof(char16_t));
				return m_stream.ReadWideString();
			}
			std::int64_t ReadTime()
			{
				Require(m_debug ? 12 : 8);
				return m_stream.ReadSystemTime();
			}
			bool ReadBool()
			{
				Require(m_debug ? 5 : 1);
				return m_stream.ReadBool();
			}
			std::uint64_t Remaining() const noexcept { return m_stream.GetSize() - m_stream.GetPosition(); }

		private:
			void Require(std::uint64_t bytes) const
			{
				if (Remaining() < bytes)
					throw file::FileException("Unexpected end of data.");
			}

			file::InFileStream& m_stream;
			bool m_debug;
		};

		std::u16string typeNameOf(std::uint8_t type) { return core::TypeRegistry<core::Object>::GetName(type).ToString(); }
	}

	sys::StringView readAssetDataBlock(file::InFileStream& stream)
	{
		const std::uint64_t header = stream.IsDebug() ? 12 : 4;
		const std::uint64_t remaining = stream.GetSize() - stream.GetPosition();
		std::uint32_t length = 0;
		if (remaining >= header)
			std::memcpy(&length, stream.GetRemaining().Data() + header - 4, sizeof(length));
		if (remaining < header || remaining - header < length)
			throw file::FileException("Unexpected end of data in an asset's data section.");
		return stream.ReadDataView();
	}

	BlockNotifiers::BlockNotifiers(const BlockNotifiers& other)
		: onAssetAdded(other.onAssetAdded), onAssetSaved(other.onAssetSaved), onAssetDirty(other.onAssetDirty),
		  onAssetUnloaded(other.onAssetUnloaded), m_io(other.m_io), m_block(other.m_block)
	{
	}

	BlockNotifiers::~BlockNotifiers() { m_io.RemoveBlockNotifier(*this); }

	IO::~IO() = default;

	std::u16string IO::MakeAssetFileName(const BaseAsset& asset)
	{
		return sys::format(u"{}{}", asset.GetName(), FILE_EXTENTION_FULL);
	}

	// ---- Blocks ----

	void IO::LoadBlockImpl(sys::WStringView block, bool editor, sys::WStringView folder,
		sys::FunctionRef<void(const BlockNotifiers*)> loader)
	{
		std::u16string path = withTrailingSeparator(file::getAbsolutePath(folder));
		m_storage.AddBlock(block, path);
		file::WorkingDirectory inBlock(path);
		onBlockLoading.Emit(block);
		loader(GetBlockNotifier(block));
		OnBlockLoaded(block, editor);
	}

	void IO::OnBlockLoaded(sys::WStringView block, bool editor)
	{
		m_registry.NotifyBlockLoaded(block);
		onBlockLoaded.Emit(block, editor);
		FinishLoading();
	}

	void IO::FinishLoading()
	{
		// Post-load steps may queue further records; they wait for the next call.
		sys::Vector<AssetLoadData, std::uint32_t> pending = std::move(m_vPendingPostLoad);
		m_vPendingPostLoad = {};
		for (const AssetLoadData& load : pending)
			load.io->PostLoadAsset(*load.asset);
	}

	void IO::LoadBlock(sys::WStringView block, bool editor)
	{
		LoadBlockImpl(block, editor, u"Assets\\",
			[&](const BlockNotifiers* notifiers)
			{
				sys::Vector<AssetLoadData, std::uint32_t> loads;
				const std::u16string folder = m_storage.GetPathForBlock(block).ToString();
				for (sys::WStringView assetFile : file::iterateDirectory(folder, true, FILE_EXTENTION))
					if (std::optional<AssetLoadData> load = LoadAssetFileImpl(assetFile, block, editor, notifiers))
						loads.PushBack(*load);
				for (const AssetLoadData& load : loads)
					load.io->PreLoadAsset(*load.asset, load.importerData);
				onBlockPreLoaded.Emit(block);
				for (const AssetLoadData& load : loads)
					LoadAssetGuarded(load);
				for (const AssetLoadData& load : loads)
					load.io->FinalizeAsset(*load.asset);
			});
	}

	void IO::LoadBlockBinary(sys::WStringView block, file::InFileStream& stream)
	{
		Log::Info(nullptr, "Attempting to load asset from binary block '{}'.", block);
		const std::u16string folder = sys::format(u"{}\\", block);
		LoadBlockImpl(block, false, folder,
			[&](const BlockNotifiers* notifiers)
			{
				m_vBinaryMade.Clear();
				const std::uint32_t pendingBefore = m_vPendingPostLoad.Size();
				try
				{
					BlockReader reader(stream);
					const std::int32_t count = reader.ReadCount();
					if (count < 0 || std::uint64_t(count) > reader.Remaining() / MinHeaderBytes)
						throw file::FileException(sys::format("Invalid asset count {}.", count));
					Log::Info(nullptr, "Loading {} assets in block '{}'", count, block);
					// The count is bounded by the bytes left, so the room is too.
					m_storage.Reserve(static_cast<std::size_t>(count));
					sys::Vector<AssetLoadData, std::uint32_t> loads;
					for (std::int32_t i = 0; i < count; ++i)
					{
						loads.PushBack(LoadAssetBinaryImpl(stream, block, notifiers));
					}
					for (const AssetLoadData& load : loads)
						load.io->PreLoadAsset(*load.asset, load.importerData);
					onBlockPreLoaded.EmitSafe(block);
					for (std::uint32_t i = 0; i < loads.Size(); ++i)
					{
						if (i + 1 < loads.Size())
							m_storage.PrefetchLoadedAsset(*loads[i + 1].asset);
						const AssetLoadData& load = loads[i];
						load.io->LoadAssetBinary(*load.asset, load.importerData, stream);
						PostLoadAsset(load, std::string(), false);
					}
					for (const AssetLoadData& load : loads)
						load.io->FinalizeAsset(*load.asset);
					m_vBinaryMade.Clear();
				}
				catch (const file::FileException& error)
				{
					// A data section cannot be skipped: the whole block goes.
					while (m_vPendingPostLoad.Size() > pendingBefore)
						m_vPendingPostLoad.PopBack();
					for (const sys::SharedPtr<BaseAsset>& asset : m_vBinaryMade)
						UnloadAsset(*asset);
					m_vBinaryMade.Clear();
					m_storage.UnloadUnusedAssets();
					throw file::FileException(sys::format("Failed to load binary asset block '{}': {}", block, error.what()));
				}
			});
		OnBlockLoaded(block, false);
		Log::Info(nullptr, "Sucessfully loaded binary asset block '{}'.", block);
	}

	void IO::NewBlock(sys::WStringView block, bool editor)
	{
		file::WorkingDirectory inAssets(u"Assets\\", true);
		onBlockLoading.Emit(block);
		m_storage.AddBlock(block, withTrailingSeparator(file::getAbsolutePath(u".")));
		OnBlockLoaded(block, editor);
	}

	// ---- Asset files ----

	std::optional<AssetLoadData> IO::LoadAssetFileImpl(sys::WStringView assetFile, sys::WStringView block, bool editor,
		const BlockNotifiers* notifiers)
	{
		try
		{
			auto [doc, root] = yaml::createRootDocFromFile(assetFile, u"Asset");
			const std::int64_t version = requiredValue(root, u"Version").ToInteger<std::int64_t>();
			if (version < 1 || version > std::int64_t(FILE_VERSION))
			{
				Log::Error(nullptr, "Unsupported version {} of asset file '{}'.", version, assetFile);
				return std::nullopt;
			}
			const sys::WStringView typeName = requiredValue(root, u"Type");
			const sys::WStringView sourceFile = requiredValue(root, u"File");
			const yaml::MapNode& attributes = optionalMap(root, u"Attributes");
			const yaml::MapNode* importer = version == 4 ? &optionalMap(root, u"Importer") : nullptr;
			const yaml::MapNode& importerAttributes =
				importer && root.HasNode(u"Importer") ? optionalMap(*importer, u"Attributes") : attributes;
			const yaml::MapNode& userData = version >= 3 ? optionalMap(root, u"UserData") : emptyMap();

			bool uidMade = false;
			std::uint64_t uid = 0;
			if (const yaml::ValueNode* uidNode = root.GetValueNode(u"UID"))
				uid = uidFromString(uidNode->GetValue());
			else
			{
				uid = createUID(lastExtensionRemoved(fileNameOf(assetFile)));
				uidMade = true;
				Log::Info(nullptr, "Found asset '{0}' without UID. Generating new one: {1}.", assetFile, uidToString(uid));
			}

			const std::uint8_t type = core::TypeRegistry<core::Object>::GetType(typeName);
			if (type == NO_ASSET_TYPE || !m_registry.IsAssetType(type))
			{
				Log::Error(nullptr, "Invalid type '{}' in asset uid.", typeName);
				return std::nullopt;
			}
			for (const UserDataDeclaration* declaration : m_registry.GetUserData(type))
				(void)optionalMap(userData, declaration->GetName());
			if (!isPlainName(sourceFile) || lastExtensionRemoved(sourceFile).IsEmpty())
				throw MalformedAssetFile(sys::format("\"File\" '{}' is no plain file name", sourceFile));

			auto [asset, replaced] = GenerateAsset(uid, type, block, sourceFile, assetFile, true);
			if (!asset)
			{
				Log::Error(nullptr, "Failed to load asset '{0}' form block '{1}'.", uid, block);
				return std::nullopt;
			}
			m_storage.UpdateBackingFile(*asset, BackingFileState::Second);
			const core::VariableParseContext parse;
			const AssetDeclaration& declaration = m_registry.GetDeclaration(type);
			game::impl::loadAttributes(*asset, declaration, attributes, parse);

			const BaseImporterData* importerData = nullptr;
			if (const ImporterDataDeclaration* importerDeclaration = m_registry.GetImporterData(type))
			{
				sys::Pointer<BaseImporterData> settings = importerDeclaration->CreateData();
				importerDeclaration->SetDefault(*settings);
				game::impl::loadAttributes(*settings, *importerDeclaration, importerAttributes, parse);
				importerData = &m_storage.AddImporterData(*asset, std::move(settings));
			}
			if (version >= 3)
				for (const UserDataDeclaration* userDeclaration : m_registry.GetUserData(type))
				{
					void* record = asset->TryGetUserData(*userDeclaration);
					if (!record)
						continue;
					BaseUserData& data = *static_cast<BaseUserData*>(record);
					if (const yaml::MapNode* map = userData.GetMapNode(userDeclaration->GetName()))
						game::impl::loadAttributes(data, *userDeclaration, *map, parse);
					else
						userDeclaration->SetDefault(data);
				}

			if (!editor && !asset->ExcludeFromBuild())
				if (const yaml::ValueNode* exclude = root.GetValueNode(u"ExcludeFromBuild"))
				{
					const bool excluded = parseFlag(exclude->GetValue());
					asset->SetExcludeFromBuild(excluded);
					if (!excluded && !declaration.IsImplicitelyIncluded())
					{
						const yaml::ValueNode* addressable = root.GetValueNode(u"AddressableInBuild");
						asset->SetAddressableInBuild(addressable && parseFlag(addressable->GetValue()));
					}
				}

			if (notifiers)
			{
				notifiers->onAssetAdded.Emit(*asset);
				onAssetAdded.Emit(*asset);
				if (version < 4 || uidMade || replaced)
				{
					notifiers->onAssetDirty.Emit(*asset, AssetDirtyState::AssetFile);
					onAssetDirty.Emit(*asset, AssetDirtyState::AssetFile);
				}
			}
			return m_registry.PrepareLoadAsset(*asset, importerData);
		}
		catch (const MalformedAssetFile& error)
		{
			Log::Error(nullptr, "Malformed asset file '{}': {}.", assetFile, error.what());
		}
		catch (const file::FileException& error)
		{
			Log::Error(nullptr, "Failed to read asset file '{}': {}", assetFile, error.what());
		}
		return std::nullopt;
	}

	std::pair<sys::SharedPtr<BaseAsset>, bool> IO::GenerateAsset(std::uint64_t uid, std::uint8_t type, sys::WStringView block,
		sys::WStringView sourceFile, sys::WStringView assetFile, bool checkSourceFile)
	{
		// The source is checked and later loaded as a file of the asset file's own folder.
		if (!isPlainName(sourceFile))
			return {nullptr, false};
		file::WorkingDirectory inFolder(assetFile, true, true);
		const sys::WStringView name = lastExtensionRemoved(sourceFile);
		if (checkSourceFile && !file::exists(sourceFile))
		{
			Log::Error(nullptr, "Failed to load asset '{}' ({}), as its source-file ({}) does not exist. Deleting asset-file.", uid, name,
				sourceFile);
			file::remove(assetFile);
			return {nullptr, false};
		}
		return GenerateAssetImpl(uid, type, name, sourceFile, block, assetFile);
	}

	std::pair<sys::SharedPtr<BaseAsset>, bool> IO::GenerateAssetImpl(std::uint64_t uid, std::uint8_t type, sys::WStringView name,
		sys::WStringView fileName, sys::WStringView block, sys::WStringView assetFile)
	{
		bool replaced = false;
		BaseAsset* asset = &m_storage.AquireAssetByUIDForced(uid, type);
		while (asset->IsAssetLoaded())
		{
			const std::uint64_t newUid = createUID(name);
			Log::Error(nullptr, "Trying to load '{}' with UID ({}) which is already taken (by '{}' at path '{}'). Assigning new UID ({}).", name,
				uid, asset->GetName(), asset->GetPath(), newUid);
			uid = newUid;
			replaced = true;
			asset = &m_storage.AquireAssetByUIDForced(uid, type);
		}
		asset->GetAssetData().Setup(name.ToString(), fileName.ToString(), MakeAssetPath(block, assetFile));
		m_registry.InitializeAsset(*asset);
		return {sys::SharedPtr<BaseAsset>(asset), replaced};
	}

	std::u16string IO::MakeAssetPath(sys::WStringView block, sys::WStringView assetFile) const
	{
		const sys::WStringView directory = folderOf(assetFile);
		const sys::WStringView blockPath = m_storage.GetPathForBlock(block);
		sys::WStringView rest;
		if (!blockPath.IsEmpty() && startsWithPath(assetFile, blockPath))
			rest = directory.SubView(std::min(directory.Size(), blockPath.Size()));
		else
		{
			const std::size_t found = directory.Find(sys::WStringView(u"Assets"));
			rest = found == sys::WStringView::npos ? sys::WStringView() : directory.SubView(found + 6);
		}
		while (!rest.IsEmpty() && isSeparator(rest.Front()))
			rest = rest.SubView(1);
		std::u16string path(block.Std());
		path.push_back(u'\\');
		for (char16_t ch : rest)
			path.push_back(isSeparator(ch) ? u'\\' : ch);
		if (!rest.IsEmpty())
			path.push_back(u'\\');
		return path;
	}

	bool IO::IsInBlockFolder(sys::WStringView assetFile, sys::WStringView block) const
	{
		const sys::WStringView blockPath = m_storage.GetPathForBlock(block);
		if (!blockPath.IsEmpty())
		{
			const std::u16string absolute = file::getAbsolutePath(assetFile);
			if (startsWithPath(absolute, blockPath) && absolute.size() > blockPath.Size())
				return true;
		}
		Log::Error(nullptr, "Asset file '{}' does not lie in the folder of block '{}'.", assetFile, block);
		return false;
	}

	void IO::LoadAssetFile(sys::WStringView assetFile, sys::WStringView block, bool editor)
	{
		if (!IsInBlockFolder(assetFile, block))
			return;
		const std::u16string absolute = file::getAbsolutePath(assetFile);
		file::WorkingDirectory inBlock(m_storage.GetPathForBlock(block), true);
		if (std::optional<AssetLoadData> load = LoadAssetFileImpl(absolute, block, editor, GetBlockNotifier(block)))
			LoadAssetGuarded(*load);
	}

	void IO::LoadSingleAsset(sys::WStringView assetFile, sys::WStringView block, bool editor)
	{
		if (!IsInBlockFolder(assetFile, block))
			return;
		const std::u16string absolute = file::getAbsolutePath(assetFile);
		file::WorkingDirectory inBlock(m_storage.GetPathForBlock(block), true);
		if (std::optional<AssetLoadData> load = LoadAssetFileImpl(absolute, block, editor, GetBlockNotifier(block)))
		{
			load->io->PreLoadAsset(*load->asset, load->importerData);
			LoadAssetGuarded(*load);
			load->io->FinalizeAsset(*load->asset);
		}
	}

	AssetLoadData IO::PrepareLoadAsset(BaseAsset& asset)
	{
		const BaseImporterData* importerData = nullptr;
		if (const ImporterDataDeclaration* declaration = m_registry.GetImporterData(asset.GetDynamicType()))
		{
			sys::Pointer<BaseImporterData> settings = declaration->CreateData();
			declaration->SetDefault(*settings);
			importerData = &m_storage.AddImporterData(asset, std::move(settings));
		}
		return m_registry.PrepareLoadAsset(asset, importerData);
	}

	bool IO::LoadAsset(const AssetLoadData& load, bool reload)
	{
		BaseAsset& asset = *load.asset;
		const std::u16string source = m_storage.SourcePath(asset);
		if (!file::exists(source))
		{
			Log::Error(nullptr, "File '{0}' doesn't exist (for asset {1}).", source, asset.GetUIDString());
			return false;
		}
		if (!LoadAssetData(load, file::loadFileToString(source), reload))
			return false;
		onAssetLoaded.Emit(asset);
		return true;
	}

	bool IO::LoadAssetGuarded(const AssetLoadData& load)
	{
		try
		{
			return LoadAsset(load, false);
		}
		catch (const std::exception& error)
		{
			// The asset stays unloaded; the block goes on.
			Log::Error(makeAssetLogContext(*load.asset), "Failed to load the data of asset {}: {}", makeAssetIdentifier(*load.asset),
				error.what());
			return false;
		}
	}

	bool IO::LoadAssetData(const AssetLoadData& load, std::string&& text, bool reload)
	{
		if (!m_registry.LoadAsset(load, text))
			return false;
		PostLoadAsset(load, std::move(text), reload);
		return true;
	}

	void IO::PostLoadAsset(const AssetLoadData& load, std::string&& text, bool reload)
	{
		if (reload)
			m_storage.UpdateCachedData(*load.asset, std::move(text));
		else
		{
			load.asset->SetIsLoaded(true);
			m_storage.AddLoadedAsset(*load.asset, std::move(text));
		}
		m_vPendingPostLoad.PushBack(load);
	}

	void IO::SaveAssetFile(const BaseAsset& asset, sys::WStringView path) const
	{
		auto [doc, root] = yaml::createRootDocVersion(u"Asset", FILE_VERSION);
		const std::uint8_t type = asset.GetDynamicType();
		root.AddValue(u"UID", asset.GetUIDString());
		root.AddValue(u"Type", typeNameOf(type));
		root.AddValue(u"File", asset.GetFile());
		const AssetDeclaration& declaration = m_registry.GetDeclaration(type);
		game::impl::saveAttributes(asset, declaration, root.AddMap(u"Attributes"));
		if (const BaseImporterData* importerData = m_storage.GetImporterData(asset))
			game::impl::saveAttributes(*importerData, importerData->GetDeclaration(), root.AddMap(u"Importer").AddMap(u"Attributes"));
		yaml::MapNode& userData = root.AddMap(u"UserData");
		for (const UserDataDeclaration* userDeclaration : m_registry.GetUserData(type))
			if (const void* record = asset.TryGetUserData(*userDeclaration))
				game::impl::saveAttributes(*static_cast<const BaseUserData*>(record), *userDeclaration,
					userData.AddMap(userDeclaration->GetName().ToString()));
		if (!asset.IsEditor() && !declaration.ExcludeFromBuild())
		{
			root.AddValue(u"ExcludeFromBuild", std::uint8_t(asset.ExcludeFromBuild() ? 1 : 0));
			if (!asset.ExcludeFromBuild() && !declaration.IsImplicitelyIncluded())
				root.AddValue(u"AddressableInBuild", std::uint8_t(asset.IsAddressableInBuild() ? 1 : 0));
		}
		doc.SaveFile(path);
		m_storage.UpdateBackingFile(asset, BackingFileState::Second);
	}

	// ---- Binary blocks ----

	AssetLoadData IO::LoadAssetBinaryImpl(file::InFileStream& stream, sys::WStringView block, const BlockNotifiers* notifiers)
	{
		BlockReader reader(stream);
		const std::uint64_t uid = reader.ReadUInt64();
		const std::u16string typeName = reader.ReadWide();
		std::u16string name = reader.ReadWide();
		std::u16string path = reader.ReadWide();
		const std::int64_t time = reader.ReadTime();
		const bool addressable = reader.ReadBool();

		const auto refuse = [&](sys::StringView reason)
		{ throw file::FileException(sys::format("Asset {} of block '{}' {}.", uidToString(uid), block, reason)); };
		const std::uint8_t type = core::TypeRegistry<core::Object>::GetType(typeName);
		if (type == NO_ASSET_TYPE || !m_registry.IsAssetType(type))
			refuse(sys::format("has no known asset type ('{}')", typeName));
		if (const BaseAsset* held = m_storage.GetAsset(uid))
		{
			if (!held->IsOfType(type))
				refuse("uses a UID held by an asset of another type");
			if (held->IsAssetLoaded())
				refuse(sys::format("uses a UID held by the loaded asset '{}'", held->AssetPath()));
		}
		if (!isPlainName(name))
			refuse(sys::format("has an invalid name '{}'", name));
		if (!isBlockPath(path, block))
			refuse(sys::format("has an invalid path '{}'", path));

		BaseAsset& asset = GenerateAssetBinaryImpl(uid, type, std::move(name), std::move(path), AssetTime(AssetTimeDuration(time)));
		// Counted from here on, so that a refused block can unload it.
		m_vBinaryMade.EmplaceBack(&asset);
		asset.SetAddressableInBuild(addressable);
		for (const AttributeDeclaration& attribute : m_registry.GetDeclaration(type).GetEntries())
			attribute.SetValue(asset, core::VariableBinaryIO::FromFileBinary(attribute.GetTypeId(), stream));
		for (const UserDataDeclaration* declaration : m_registry.GetUserData(type))
		{
			void* record = asset.TryGetUserData(*declaration);
			for (const UserDataEntry& entry : declaration->GetEntries())
			{
				core::Variable value = core::VariableBinaryIO::FromFileBinary(entry.GetTypeId(), stream);
				if (record)
					entry.SetValue(*static_cast<BaseUserData*>(record), std::move(value));
			}
		}
		const BaseImporterData* importerData = nullptr;
		if (const ImporterDataDeclaration* declaration = m_registry.GetImporterData(type))
		{
			sys::Pointer<BaseImporterData> settings = declaration->CreateData();
			declaration->SetDefault(*settings);
			for (const ImporterDataEntry& entry : declaration->GetEntries())
				entry.SetValue(*settings, core::VariableBinaryIO::FromFileBinary(entry.GetTypeId(), stream));
			importerData = &m_storage.AddImporterData(asset, std::move(settings));
		}
		if (notifiers)
		{
			notifiers->onAssetAdded.Emit(asset);
			onAssetAdded.Emit(asset);
		}
		return m_registry.PrepareLoadAsset(asset, importerData);
	}

	BaseAsset& IO::GenerateAssetBinaryImpl(std::uint64_t uid, std::uint8_t type, std::u16string name, std::u16string path, AssetTime time)
	{
		BaseAsset& asset = *m_storage.AquireAssetByUID(uid, type);
		asset.GetAssetData().Setup(std::move(name), std::u16string(), std::move(path));
		asset.GetAssetData().SetLastChangedTime(time);
		m_registry.InitializeAsset(asset);
		return asset;
	}

	void IO::SaveBlockBinary(AssetList assets, file::OutFileStream& stream) const
	{
		stream.WriteInt(static_cast<std::int32_t>(assets.Size()));
		for (const sys::SharedPtr<BaseAsset>& asset : assets)
			SaveAssetBinary(*asset, stream);
		for (const sys::SharedPtr<BaseAsset>& asset : assets)
			SaveAssetDataBinary(*asset, stream);
	}

	void IO::SaveAssetBinary(const BaseAsset& asset, file::OutFileStream& stream) const
	{
		const std::uint8_t type = asset.GetDynamicType();
		stream.WriteUInt64(asset.GetUID());
		stream.WriteWideString(typeNameOf(type));
		stream.WriteWideStringView(asset.GetName());
		stream.WriteWideStringView(asset.GetPath());
		stream.WriteSystemTime(asset.GetLastChangeTime().time_since_epoch().count());
		stream.WriteBool(asset.IsAddressableInBuild());
		for (const AttributeDeclaration& attribute : m_registry.GetDeclaration(type).GetEntries())
			core::VariableBinaryIO::ToFileBinary(attribute.GetValue(asset).ToView(), stream, true);
		// Every registered record and the import settings are written, with
		// defaults where the asset lacks them, because the reader reads them all.
		for (const UserDataDeclaration* declaration : m_registry.GetUserData(type))
		{
			const void* record = asset.TryGetUserData(*declaration);
			for (const UserDataEntry& entry : declaration->GetEntries())
				if (record)
					core::VariableBinaryIO::ToFileBinary(entry.GetValue(*static_cast<const BaseUserData*>(record)).ToView(), stream, true);
				else
					core::VariableBinaryIO::ToFileBinary(entry.GetDefault(), stream, true);
		}
		if (const ImporterDataDeclaration* declaration = m_registry.GetImporterData(type))
		{
			const BaseImporterData* settings = m_storage.GetImporterData(asset);
			for (const ImporterDataEntry& entry : declaration->GetEntries())
				if (settings)
					core::VariableBinaryIO::ToFileBinary(entry.GetValue(*settings).ToView(), stream, true);
				else
					core::VariableBinaryIO::ToFileBinary(entry.GetDefault(), stream, true);
		}
	}

	void IO::SaveAssetDataBinary(const BaseAsset& asset, file::OutFileStream& stream) const
	{
		try
		{
			m_registry.GetIOForAsset(asset).SaveAssetBinary(asset, stream);
		}
		catch (const VLBuildError&)
		{
			Log::Error(makeAssetLogContext(asset), "Error while building asset '{}'", makeAssetIdentifier(asset));
			throw;
		}
	}
}
