// The configuration folder check of a game (Game::CheckConfigDirectory) and
// the migration of settings between the two folders.

#include "engine/Game/ConfigMigration.h"
#include "engine/Game/Game.h"
#include "engine/Game/Log.h"
#include "platform/window/MessageBox.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileIO.h"
#include "sdk/File/FileSystem.h"
#include "sdk/File/WorkingDirectory.h"
#include "sdk/System/Format.h"

#include <exception>
#include <string>
#include <utility>

namespace vl::game
{
	namespace
	{
		constexpr const char* AccessCaption = "Fehler beim Zugriff auf Einstellungen.";

		int showBox(const std::string& text, const char* caption, std::uint32_t type)
		{
			// The boxes have no owner window: the check runs before the game shows anything.
			return platform::showMessageBox(platform::WindowHandle::None, text, caption, type);
		}

		// Creates the folder with its missing parents, enters it, writes and
		// deletes a small file, and returns to the previous folder. Throws
		// the file layer's errors.
		void checkAccess(sys::WStringView folder)
		{
			file::ensureAllDirectories(folder);
			file::WorkingDirectory inside(folder, true);
			if (!inside.IsValid())
				throw file::FileException(sys::format("Failed to set current working directory to '{}'.", folder));
			file::saveFile(sys::WStringView(u".access"), sys::StringView("Test"));
			file::remove(u".access");
		}
	}

	void Game::CheckConfigDirectory() const
	{
		Log::Info(nullptr, "Trying to access folder '{}' for prefel.", m_configPath);
		const std::u16string gameConfigPath = GetGameConfigDir();
		try
		{
			checkAccess(m_configPath);
		}
		catch (const std::exception& error)
		{
			if (m_preferGameFolderForConfig)
				throw;
			Log::Error(nullptr, "Failed to access documents-folder at '{}':{}\n Trying to use game-directory instead.", m_configPath, error.what());
			const std::u16string documentsPath = std::exchange(m_configPath, gameConfigPath);
			try
			{
				if (file::exists(m_configPath))
					checkAccess(m_configPath);
				else
				{
					file::createDirectory(m_configPath);
					checkAccess(m_configPath);
					Log::Info(nullptr, "Using '{}' as alternative location for config-directory.", m_configPath);
					showBox(sys::format("Das Spiel konnte nicht auf den Dokumente-Ordner '{}' zugreifen.\nStattdessen werden Savegames direkt in '{}' "
										"gespeichert.\n\nSpielstände müssen entsprechend händisch kopiert werden, falls sich das Spieleverzeichnis ändert.",
								documentsPath, m_configPath),
						AccessCaption, platform::mb::Ok | platform::mb::IconError);
				}
			}
			catch (const std::exception& fallbackError)
			{
				Log::Error(nullptr, "Failed to access alternative location for config-files '{}': {}", m_configPath, fallbackError.what());
				throw;
			}
			return;
		}

		if (m_preferGameFolderForConfig || !file::exists(gameConfigPath))
			return;
		// Cancel is the default: a box that nobody answers (headless) changes no folder.
		const int answer = showBox(
			sys::format("Spieleinstellungen/Spielstände wurden im Spiel-Ordner '{}' gefunden; aber das Spiel benutzt zurzeit den Dokumente-Ordner "
						"'{}'.\n\nWollen Sie die Einstellungen vom Spiel-Ordner übernehmen? Einstellungen im Dokumente-Ornder werden dabei "
						"möglicherweise überschrieben.\n\nJa=Dateien im Dokumente-Ornder mit dem Inhalt aus dem Spiel-Ordner überschreiben\n"
						"Nein=Den Einstellungsordner im Spiel-Verzeichnis löschen\nAbbrechen=Beide Ordner belassen (diese Meldung wird dann "
						"jedesmal beim Start angezeigt)",
				gameConfigPath, m_configPath),
			AccessCaption, platform::mb::YesNoCancel | platform::mb::IconQuestion | platform::mb::DefaultButton3);
		impl::applyConfigMigration(answer, gameConfigPath, m_configPath);
	}

	namespace impl
	{
		void applyConfigMigration(int answer, sys::WStringView gameConfigPath, sys::WStringView configPath)
		{
			if (answer != platform::id::Yes && answer != platform::id::No)
				return;
			// Where the game folder's settings go: the configuration folder, or the backup beside the game folder.
			const std::u16string target = answer == platform::id::Yes ? configPath.ToString() : gameConfigPath.ToString() + u".old";
			try
			{
				if (answer == platform::id::Yes)
				{
					file::copy(configPath, configPath.ToString() + u".old");
					file::copy(gameConfigPath, configPath);
					showBox("Spieleinstellungen erfolgreich übernommen.", "Erfolg", platform::mb::Ok | platform::mb::IconInformation);
				}
				else
					file::copy(gameConfigPath, target);
				file::removeAll(gameConfigPath);
			}
			catch (const std::exception& error)
			{
				Log::Error(nullptr, "There was an issue trying to copy game-data from '{}' to '{}': {}", gameConfigPath, configPath, error.what());
				showBox(sys::format("Spieleinstellungen konnten nicht kopiert werden. Das Verzeichnis '{}' wurde nicht geändert; der Ordner '{}' ist "
									"möglicherweise beschädigt. Das Spiel wird nun versuchen zu starten, sollte das nicht funktionieren, versuchen sie "
									"den Inhalt von '{}' zu löschen und starten sie das Spiel erneut.",
							gameConfigPath, target, target),
					"Fehler beim Kopieren der Spieleinstellungen.", platform::mb::Ok | platform::mb::IconError);
			}
		}
	}
}
