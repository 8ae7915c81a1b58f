#include "sdk/File/Path.h"

#include "sdk/File/SystemPath.h"

#include <filesystem>
#include <system_error>

namespace vl::file
{
	namespace
	{
		template <class CharT>
		constexpr bool isSeparator(CharT ch) noexcept
		{
			return ch == CharT('\\') || ch == CharT('/');
		}

		// Index of the last "\" or "/" among the first `count` characters, or npos.
		template <class CharT>
		std::size_t findLastSeparator(sys::BaseStringView<CharT> path, std::size_t count) noexcept
		{
			for (std::size_t i = count; i > 0; --i)
				if (isSeparator(path[i - 1]))
					return i - 1;
			return sys::BaseStringView<CharT>::npos;
		}

		template <class CharT>
		sys::BaseStringView<CharT> fileNameOf(sys::BaseStringView<CharT> path) noexcept
		{
			const std::size_t pos = findLastSeparator(path, path.Size());
			return pos == path.npos ? path : path.SubView(pos + 1);
		}

		bool endsWithSeparator(sys::WStringView path) noexcept
		{
			return !path.IsEmpty() && isSeparator(path.Back());
		}
	}

	sys::WStringView getFileName(sys::WStringView path) noexcept
	{
		return fileNameOf(path);
	}

	sys::StringView getFileName(sys::StringView path) noexcept
	{
		return fileNameOf(path);
	}

	sys::WStringView getDirectory(sys::WStringView path, sys::WStringView marker) noexcept
	{
		if (!marker.IsEmpty())
		{
			const std::size_t pos = path.FindLast(marker);
			return pos == path.npos ? path : path.SubView(0, pos);
		}
		const std::size_t pos = findLastSeparator(path, path.Size());
		if (pos != path.npos)
			return path.SubView(0, pos);
		if (!path.IsEmpty() && path.Front() == u'.')
			return {};
		return u".\\";
	}

	sys::WStringView getExtension(sys::WStringView path) noexcept
	{
		const std::size_t pos = path.FindLast(u'.');
		if (pos == path.npos || pos == 0)
			return {};
		return path.SubView(pos + 1);
	}

	sys::WStringView removeExtension(sys::WStringView path) noexcept
	{
		const std::size_t pos = path.FindLast(u'.');
		if (pos == path.npos)
			return path;
		if (pos == 0)
			return path.SubView(1);
		return path.SubView(0, pos);
	}

	std::u16string joinPath(sys::WStringView first, sys::WStringView second)
	{
		std::u16string result;
		result.reserve(first.Size() + second.Size() + 2);
		for (sys::WStringView piece : {first, second})
		{
			if (piece.IsEmpty())
				continue;
			result.append(piece.Data(), piece.Size());
			if (!isSeparator(piece.Back()))
				result += u'\\';
		}
		if (!result.empty())
			result.pop_back();
		return result;
	}

	std::u16string addExtension(sys::WStringView path, sys::WStringView extension)
	{
		std::u16string result = path.ToString();
		if (extension.IsEmpty() || extension.Front() != u'.')
			result += u'.';
		result.append(extension.Data(), extension.Size());
		return result;
	}

	std::u16string replaceFileName(sys::WStringView path, sys::WStringView stem)
	{
		const std::u16string absolute = getAbsolutePath(path);
		const sys::WStringView folder = getDirectory(absolute);
		const sys::WStringView extension = getExtension(path);
		std::u16string result;
		result.reserve(folder.Size() + stem.Size() + extension.Size() + 2);
		result.append(folder.Data(), folder.Size());
		result += u'\\';
		result.append(stem.Data(), stem.Size());
		result += u'.';
		result.append(extension.Data(), extension.Size());
		return result;
	}

	sys::WStringView getParentPath(sys::WStringView path) noexcept
	{
		if (path.Size() < 2)
			return path;
		const std::size_t pos = findLastSeparator(path, path.Size() - 1);
		return pos == path.npos ? path : path.SubView(0, pos + 1);
	}

	sys::WStringView getParentPath(sys::WStringView path, std::uint8_t levels) noexcept
	{
		for (std::uint8_t level = 0; level < levels; ++level)
		{
			const sys::WStringView parent = getParentPath(path);
			if (parent.Size() >= path.Size())
				return {};
			path = parent;
		}
		return path;
	}

	sys::WStringView getLastComponent(sys::WStringView path) noexcept
	{
		const std::size_t searched = !path.IsEmpty() && path.Back() == u'\\' ? path.Size() - 1 : path.Size();
		const std::size_t pos = path.SubView(0, searched).FindLast(u'\\');
		return pos == path.npos ? path : path.SubView(pos + 1);
	}

	sys::WStringView getFolderName(sys::WStringView path) noexcept
	{
		const std::size_t pos = path.FindLast(u'\\');
		if (pos == path.npos)
			return path;
		const sys::WStringView folder = path.SubView(0, pos);
		const std::size_t start = folder.FindLast(u'\\');
		return start == folder.npos ? folder : folder.SubView(start + 1);
	}

	std::u16string getAbsolutePath(sys::WStringView path)
	{
		if (path.IsEmpty())
			return {};
		const std::filesystem::path systemPath = toFsPath(path);
		std::error_code error;
		const std::filesystem::path absolute = std::filesystem::absolute(systemPath, error);
		if (error)
			throw std::filesystem::filesystem_error("absolute", systemPath, error);
		// The stored form has ".." and "." folded away, as paths shown in logs
		// and compared as texts must name one folder one way.
		std::u16string result = fromFsPath(absolute.lexically_normal());
		if (result.find(u'.') == std::u16string::npos && !endsWithSeparator(result))
			result += u'\\';
		return result;
	}

	std::u16string makeFolderPathFrom(std::initializer_list<sys::WStringView> pieces)
	{
		std::size_t length = 0;
		for (sys::WStringView piece : pieces)
			length += piece.Size() + (endsWithSeparator(piece) ? 0 : 1);
		std::u16string result;
		result.reserve(length);
		for (sys::WStringView piece : pieces)
		{
			if (piece.IsEmpty())
				continue;
			result.append(piece.Data(), piece.Size());
			if (!isSeparator(piece.Back()))
				result += u'\\';
		}
		return result;
	}

	sys::WStringView getPathRest(sys::WStringView path, sys::WStringView base) noexcept
	{
		sys::WStringView rest = path.SubView(base.Size());
		if (!rest.IsEmpty() && isSeparator(rest.Front()))
			rest = rest.SubView(1);
		return rest;
	}

	std::u16string getRelativePath(sys::WStringView base, sys::WStringView target)
	{
		std::u16string baseFolder = getAbsolutePath(base);
		if (!endsWithSeparator(baseFolder))
			baseFolder += u'\\';
		const std::u16string absoluteTarget = getAbsolutePath(target);
		const sys::WStringView targetView = absoluteTarget;
		if (targetView.StartsWith(baseFolder))
			return getPathRest(targetView, baseFolder).ToString();

		// Shorten the target at its separators until what is left is a folder
		// that contains the base as well.
		std::size_t end = targetView.Size();
		while (true)
		{
			const std::size_t pos = findLastSeparator(targetView, end);
			if (pos == targetView.npos)
				return absoluteTarget;
			const sys::WStringView common = targetView.SubView(0, pos + 1);
			if (sys::WStringView(baseFolder).StartsWith(common))
			{
				std::u16string result;
				const sys::WStringView below = sys::WStringView(baseFolder).SubView(common.Size());
				bool inName = false;
				for (char16_t ch : below)
				{
					if (isSeparator(ch))
					{
						if (inName)
							result += u"../";
						inName = false;
					}
					else
						inName = true;
				}
				const sys::WStringView rest = targetView.SubView(common.Size());
				result.append(rest.Data(), rest.Size());
				return result;
			}
			end = pos;
		}
	}
}
