#pragma once
// Engine-wide data of the areas that keep some (the asset system's engine
// block): each registers an engine extension, and the engine's load step
// reads them all, in registration order, from "../Game/EngineData.vpak" (or,
// as text, from a folder).

#include "sdk/System/ArrayView.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <utility>

namespace vl::file
{
	class InFileStream;
	class OutFileStream;
}

namespace vl::core
{
	struct BaseContext;

	class IEngineExtention
	{
	public:
		virtual ~IEngineExtention() = default;
		// Reads the text form from the current working directory.
		virtual void Load() = 0;
		// Writes the text form.
		virtual void Save() = 0;
		// Reads the extension's part of the engine data and leaves the stream
		// at the start of the next part.
		virtual void LoadBinary(file::InFileStream& stream) = 0;
		virtual void SaveBinary(file::OutFileStream& stream) = 0;
	};

	// The typed base of one extension class.
	template <class Derived>
	class EngineExtention : public IEngineExtention
	{
	};

	class EngineIO
	{
	public:
		// The name refers to text the registrant keeps alive.
		using Entry = std::pair<sys::WStringView, sys::Pointer<IEngineExtention>>;

		EngineIO() = default;
		// Deletes the extensions from the last to the first.
		~EngineIO();
		EngineIO(const EngineIO&) = delete;
		EngineIO& operator=(const EngineIO&) = delete;

		template <class T>
		void AddExtention(sys::WStringView name, sys::Pointer<T> extention)
		{
			m_vExtentions.EmplaceBack(name, sys::Pointer<IEngineExtention>(std::move(extention)));
		}

		sys::ArrayView<const Entry, std::uint8_t> GetExtentions() const noexcept { return {m_vExtentions.Data(), m_vExtentions.Size()}; }

		// Enters the folder (creating it when missing) and lets every
		// extension read its text form there; the previous working directory
		// comes back afterwards, also on an exception. Throws
		// vl::file::FileException when the folder cannot be entered.
		void Load(sys::WStringView folder);
		// Decompresses the package, checks the stored number of extensions (a
		// debug stream only) and lets every extension read its part. Passes
		// on the exceptions of the file, the check and the extensions.
		void LoadBinary(sys::WStringView fileName);
		void Save();

	private:
		sys::Vector<Entry, std::uint8_t> m_vExtentions;
	};

	namespace impl
	{
		// The engine's data reader, from the context's entry.
		EngineIO& getEngineIOFromContext(const BaseContext& context);
	}
}
