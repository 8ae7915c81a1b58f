#include "engine/YAML/Doc.h"

#include "engine/YAML/IO.h"

namespace vl::yaml
{
	std::string Doc::SaveData() const
	{
		return m_pRoot ? IO::SaveData(*m_pRoot) : std::string();
	}

	void Doc::SaveFile(sys::WStringView path) const
	{
		IO::SaveText(SaveData(), path);
	}

	InDoc InDoc::LoadData(sys::StringView text)
	{
		auto [root, source] = IO::LoadData(text);
		return InDoc(std::move(root), std::move(source));
	}

	InDoc InDoc::LoadFile(sys::WStringView path)
	{
		auto [root, source] = IO::LoadFile(path);
		return InDoc(std::move(root), std::move(source));
	}

	OutDoc::OutDoc(sys::Pointer<BaseNode> root) : Doc(std::move(root)), m_pStore(sys::makePointer<StringStore>())
	{
		if (m_pRoot)
			m_pRoot->SetStringStore(m_pStore.Get());
	}

	std::pair<OutDoc, MapNode&> createRootDoc(Key key)
	{
		auto root = sys::makePointer<MapNode>();
		MapNode& rootMap = *root;
		OutDoc doc(std::move(root));
		MapNode& inner = rootMap.AddMap(key);
		return {std::move(doc), inner};
	}
}
