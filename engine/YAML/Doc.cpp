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
		IO::LoadResult result = IO::LoadData(text);
		return InDoc(std::move(result.root), std::move(result.text), std::move(result.nodes));
	}

	InDoc InDoc::LoadFile(sys::WStringView path)
	{
		IO::LoadResult result = IO::LoadFile(path);
		return InDoc(std::move(result.root), std::move(result.text), std::move(result.nodes));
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
