#pragma once
// Scalar nodes: plain or quoted values and literal ("|") text blocks.
//
// A scalar's text is a view: into the input document's text for scalars
// that were read, or into the node's own string for scalars that a writer
// made from a string. Copying a node copies the view only (the copy is valid
// as long as the source's text is); moving one that owns its text hands the
// text over, so the moved node stays valid after the source is gone.

#include "engine/YAML/Node.h"

#include <cstdint>
#include <string>

namespace vl::yaml
{
	enum class Quotation : std::uint8_t
	{
		Plain = 0,
		Single = 1,
		Double = 2,
	};

	namespace impl
	{
		// True when the text is not empty and does not start with "0": "1",
		// "true" and "false" all read as true; "0" and "" as false.
		constexpr bool parseBool(sys::WStringView text) noexcept
		{
			return !text.IsEmpty() && text[0] != u'0';
		}

		// The text holder of scalar nodes. Copying or moving one that owns its
		// text copies or moves the text, and the new view points at the new string.
		class ValueNodeImpl
		{
		public:
			explicit ValueNodeImpl(std::u16string&& text) noexcept : m_ownedText(std::move(text)), m_ownsText(true)
			{
				m_value = m_ownedText;
			}
			explicit ValueNodeImpl(sys::WStringView text) noexcept : m_value(text) {}

			ValueNodeImpl(const ValueNodeImpl& other) : m_value(other.m_value), m_ownsText(other.m_ownsText)
			{
				if (m_ownsText)
				{
					m_ownedText = other.m_ownedText;
					m_value = m_ownedText;
				}
			}
			ValueNodeImpl(ValueNodeImpl&& other) noexcept : m_value(other.m_value), m_ownsText(other.m_ownsText)
			{
				if (m_ownsText)
				{
					m_ownedText = std::move(other.m_ownedText);
					m_value = m_ownedText;
					other.Release();
				}
			}
			ValueNodeImpl& operator=(const ValueNodeImpl& other)
			{
				if (this != &other)
				{
					m_ownsText = other.m_ownsText;
					m_value = other.m_value;
					if (m_ownsText)
					{
						m_ownedText = other.m_ownedText;
						m_value = m_ownedText;
					}
				}
				return *this;
			}
			ValueNodeImpl& operator=(ValueNodeImpl&& other) noexcept
			{
				if (this != &other)
				{
					m_ownsText = other.m_ownsText;
					m_value = other.m_value;
					if (m_ownsText)
					{
						m_ownedText = std::move(other.m_ownedText);
						m_value = m_ownedText;
						other.Release();
					}
				}
				return *this;
			}

			sys::WStringView GetValue() const noexcept { return m_value; }

		private:
			void Release() noexcept
			{
				m_ownedText.clear();
				m_value = {};
				m_ownsText = false;
			}

			sys::WStringView m_value;
			std::u16string m_ownedText;
			bool m_ownsText = false;
		};

		template <class T>
		class BaseValueNode : public Node<T>, public ValueNodeImpl
		{
		public:
			explicit BaseValueNode(std::u16string&& text) noexcept : ValueNodeImpl(std::move(text)) {}
			explicit BaseValueNode(sys::WStringView text) noexcept : ValueNodeImpl(text) {}
			BaseValueNode(BaseValueNode&& other) noexcept : ValueNodeImpl(std::move(other)) {}
		};
	}

	class ValueNode final : public impl::BaseValueNode<ValueNode>
	{
	public:
		explicit ValueNode(std::u16string&& text, Quotation quotation = Quotation::Plain) noexcept
			: BaseValueNode(std::move(text)), m_quotation(quotation)
		{
		}
		explicit ValueNode(sys::WStringView text, Quotation quotation = Quotation::Plain) noexcept
			: BaseValueNode(text), m_quotation(quotation)
		{
		}
		// A C string is copied: the node owns it.
		explicit ValueNode(const char16_t* text, Quotation quotation = Quotation::Plain)
			: BaseValueNode(std::u16string(text)), m_quotation(quotation)
		{
		}
		ValueNode(const ValueNode& other) noexcept : BaseValueNode(other.GetValue()), m_quotation(other.m_quotation) {}
		ValueNode(ValueNode&& other) noexcept = default;

		Quotation GetQuotation() const noexcept { return m_quotation; }
		void SetQuotation(Quotation quotation) noexcept { m_quotation = quotation; }

		// The scalar as it stands in the text: plain where that reads back the
		// same, otherwise quoted. `inFlow`: inside a flow collection.
		void WriteScalar(std::string& output, bool inFlow) const;

	private:
		void OnSerialize(std::string& output, std::uint32_t indentation) const override;

		Quotation m_quotation;
	};

	// A multi-line text, written as a "|" block whose lines are indented below
	// its key. A text read from a file always ends with a line feed.
	class LiteralTextNode final : public impl::BaseValueNode<LiteralTextNode>
	{
	public:
		explicit LiteralTextNode(std::u16string&& text) noexcept : BaseValueNode(std::move(text)) {}
		explicit LiteralTextNode(sys::WStringView text) noexcept : BaseValueNode(text) {}
		explicit LiteralTextNode(const char16_t* text) : BaseValueNode(std::u16string(text)) {}
		LiteralTextNode(const LiteralTextNode& other) noexcept : BaseValueNode(other.GetValue()) {}
		LiteralTextNode(LiteralTextNode&& other) noexcept = default;

	private:
		void OnSerialize(std::string& output, std::uint32_t indentation) const override;
	};
}
