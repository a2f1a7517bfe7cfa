// Native stand-in for <msxml.h>: the XML DOM interfaces of MSXML that the product uses, in their
// published vtable order, with the class DOMDocument. Written from the public MSXML
// documentation. The native DOMDocument (pl_msxml.h) implements the methods its header names;
// the others give E_NOTIMPL.
#pragma once
#include "objbase.h"
#include "pl_oaidl.h"

typedef enum tagDOMNodeType {
  NODE_INVALID = 0,
  NODE_ELEMENT = 1,
  NODE_ATTRIBUTE = 2,
  NODE_TEXT = 3,
  NODE_CDATA_SECTION = 4,
  NODE_ENTITY_REFERENCE = 5,
  NODE_ENTITY = 6,
  NODE_PROCESSING_INSTRUCTION = 7,
  NODE_COMMENT = 8,
  NODE_DOCUMENT = 9,
  NODE_DOCUMENT_TYPE = 10,
  NODE_DOCUMENT_FRAGMENT = 11,
  NODE_NOTATION = 12
} DOMNodeType;

interface IXMLDOMNode;
interface IXMLDOMNodeList;
interface IXMLDOMNamedNodeMap;
interface IXMLDOMDocument;
interface IXMLDOMDocumentType;
interface IXMLDOMImplementation;
interface IXMLDOMElement;
interface IXMLDOMDocumentFragment;
interface IXMLDOMText;
interface IXMLDOMComment;
interface IXMLDOMCDATASection;
interface IXMLDOMProcessingInstruction;
interface IXMLDOMAttribute;
interface IXMLDOMEntityReference;
interface IXMLDOMParseError;

EXTERN_C const CLSID CLSID_DOMDocument;
EXTERN_C const IID IID_IXMLDOMNode;
EXTERN_C const IID IID_IXMLDOMNodeList;
EXTERN_C const IID IID_IXMLDOMDocument;
EXTERN_C const IID IID_IXMLDOMElement;

DECLARE_INTERFACE_(IXMLDOMNode, IDispatch) {
  STDMETHOD(get_nodeName)(THIS_ BSTR * name) PURE;
  STDMETHOD(get_nodeValue)(THIS_ VARIANT * value) PURE;
  STDMETHOD(put_nodeValue)(THIS_ VARIANT value) PURE;
  STDMETHOD(get_nodeType)(THIS_ DOMNodeType * type) PURE;
  STDMETHOD(get_parentNode)(THIS_ IXMLDOMNode * *parent) PURE;
  STDMETHOD(get_childNodes)(THIS_ IXMLDOMNodeList * *childList) PURE;
  STDMETHOD(get_firstChild)(THIS_ IXMLDOMNode * *firstChild) PURE;
  STDMETHOD(get_lastChild)(THIS_ IXMLDOMNode * *lastChild) PURE;
  STDMETHOD(get_previousSibling)(THIS_ IXMLDOMNode * *previousSibling) PURE;
  STDMETHOD(get_nextSibling)(THIS_ IXMLDOMNode * *nextSibling) PURE;
  STDMETHOD(get_attributes)(THIS_ IXMLDOMNamedNodeMap * *attributeMap) PURE;
  STDMETHOD(insertBefore)(THIS_ IXMLDOMNode * newChild, VARIANT refChild, IXMLDOMNode * *outNewChild) PURE;
  STDMETHOD(replaceChild)(THIS_ IXMLDOMNode * newChild, IXMLDOMNode * oldChild, IXMLDOMNode * *outOldChild) PURE;
  STDMETHOD(removeChild)(THIS_ IXMLDOMNode * childNode, IXMLDOMNode * *oldChild) PURE;
  STDMETHOD(appendChild)(THIS_ IXMLDOMNode * newChild, IXMLDOMNode * *outNewChild) PURE;
  STDMETHOD(hasChildNodes)(THIS_ VARIANT_BOOL * hasChild) PURE;
  STDMETHOD(get_ownerDocument)(THIS_ IXMLDOMDocument * *XMLDOMDocument) PURE;
  STDMETHOD(cloneNode)(THIS_ VARIANT_BOOL deep, IXMLDOMNode * *cloneRoot) PURE;
  STDMETHOD(get_nodeTypeString)(THIS_ BSTR * nodeType) PURE;
  STDMETHOD(get_text)(THIS_ BSTR * text) PURE;
  STDMETHOD(put_text)(THIS_ BSTR text) PURE;
  STDMETHOD(get_specified)(THIS_ VARIANT_BOOL * isSpecified) PURE;
  STDMETHOD(get_definition)(THIS_ IXMLDOMNode * *definitionNode) PURE;
  STDMETHOD(get_nodeTypedValue)(THIS_ VARIANT * typedValue) PURE;
  STDMETHOD(put_nodeTypedValue)(THIS_ VARIANT typedValue) PURE;
  STDMETHOD(get_dataType)(THIS_ VARIANT * dataTypeName) PURE;
  STDMETHOD(put_dataType)(THIS_ BSTR dataTypeName) PURE;
  STDMETHOD(get_xml)(THIS_ BSTR * xmlString) PURE;
  STDMETHOD(transformNode)(THIS_ IXMLDOMNode * stylesheet, BSTR * xmlString) PURE;
  STDMETHOD(selectNodes)(THIS_ BSTR queryString, IXMLDOMNodeList * *resultList) PURE;
  STDMETHOD(selectSingleNode)(THIS_ BSTR queryString, IXMLDOMNode * *resultNode) PURE;
  STDMETHOD(get_parsed)(THIS_ VARIANT_BOOL * isParsed) PURE;
  STDMETHOD(get_namespaceURI)(THIS_ BSTR * namespaceURI) PURE;
  STDMETHOD(get_prefix)(THIS_ BSTR * prefixString) PURE;
  STDMETHOD(get_baseName)(THIS_ BSTR * nameString) PURE;
  STDMETHOD(transformNodeToObject)(THIS_ IXMLDOMNode * stylesheet, VARIANT outputObject) PURE;
};

DECLARE_INTERFACE_(IXMLDOMNodeList, IDispatch) {
  STDMETHOD(get_item)(THIS_ LONG index, IXMLDOMNode * *listItem) PURE;
  STDMETHOD(get_length)(THIS_ LONG * listLength) PURE;
  STDMETHOD(nextNode)(THIS_ IXMLDOMNode * *nextItem) PURE;
  STDMETHOD(reset)(THIS) PURE;
  STDMETHOD(get__newEnum)(THIS_ IUnknown * *ppUnk) PURE;
};

DECLARE_INTERFACE_(IXMLDOMDocument, IXMLDOMNode) {
  STDMETHOD(get_doctype)(THIS_ IXMLDOMDocumentType * *documentType) PURE;
  STDMETHOD(get_implementation)(THIS_ IXMLDOMImplementation * *impl) PURE;
  STDMETHOD(get_documentElement)(THIS_ IXMLDOMElement * *DOMElement) PURE;
  STDMETHOD(putref_documentElement)(THIS_ IXMLDOMElement * DOMElement) PURE;
  STDMETHOD(createElement)(THIS_ BSTR tagName, IXMLDOMElement * *element) PURE;
  STDMETHOD(createDocumentFragment)(THIS_ IXMLDOMDocumentFragment * *docFrag) PURE;
  STDMETHOD(createTextNode)(THIS_ BSTR data, IXMLDOMText * *text) PURE;
  STDMETHOD(createComment)(THIS_ BSTR data, IXMLDOMComment * *comment) PURE;
  STDMETHOD(createCDATASection)(THIS_ BSTR data, IXMLDOMCDATASection * *cdata) PURE;
  STDMETHOD(createProcessingInstruction)(THIS_ BSTR target, BSTR data, IXMLDOMProcessingInstruction * *pi) PURE;
  STDMETHOD(createAttribute)(THIS_ BSTR name, IXMLDOMAttribute * *attribute) PURE;
  STDMETHOD(createEntityReference)(THIS_ BSTR name, IXMLDOMEntityReference * *entityRef) PURE;
  STDMETHOD(getElementsByTagName)(THIS_ BSTR tagName, IXMLDOMNodeList * *resultList) PURE;
  STDMETHOD(createNode)(THIS_ VARIANT Type, BSTR name, BSTR namespaceURI, IXMLDOMNode * *node) PURE;
  STDMETHOD(nodeFromID)(THIS_ BSTR idString, IXMLDOMNode * *node) PURE;
  STDMETHOD(load)(THIS_ VARIANT xmlSource, VARIANT_BOOL * isSuccessful) PURE;
  STDMETHOD(get_readyState)(THIS_ LONG * value) PURE;
  STDMETHOD(get_parseError)(THIS_ IXMLDOMParseError * *errorObj) PURE;
  STDMETHOD(get_url)(THIS_ BSTR * urlString) PURE;
  STDMETHOD(get_async)(THIS_ VARIANT_BOOL * isAsync) PURE;
  STDMETHOD(put_async)(THIS_ VARIANT_BOOL isAsync) PURE;
  STDMETHOD(abort)(THIS) PURE;
  STDMETHOD(loadXML)(THIS_ BSTR bstrXML, VARIANT_BOOL * isSuccessful) PURE;
  STDMETHOD(save)(THIS_ VARIANT destination) PURE;
  STDMETHOD(get_validateOnParse)(THIS_ VARIANT_BOOL * isValidating) PURE;
  STDMETHOD(put_validateOnParse)(THIS_ VARIANT_BOOL isValidating) PURE;
  STDMETHOD(get_resolveExternals)(THIS_ VARIANT_BOOL * isResolving) PURE;
  STDMETHOD(put_resolveExternals)(THIS_ VARIANT_BOOL isResolving) PURE;
  STDMETHOD(get_preserveWhiteSpace)(THIS_ VARIANT_BOOL * isPreserving) PURE;
  STDMETHOD(put_preserveWhiteSpace)(THIS_ VARIANT_BOOL isPreserving) PURE;
  STDMETHOD(put_onreadystatechange)(THIS_ VARIANT readystatechangeSink) PURE;
  STDMETHOD(put_ondataavailable)(THIS_ VARIANT ondataavailableSink) PURE;
  STDMETHOD(put_ontransformnode)(THIS_ VARIANT ontransformnodeSink) PURE;
};

DECLARE_INTERFACE_(IXMLDOMElement, IXMLDOMNode) {
  STDMETHOD(get_tagName)(THIS_ BSTR * tagName) PURE;
  STDMETHOD(getAttribute)(THIS_ BSTR name, VARIANT * value) PURE;
  STDMETHOD(setAttribute)(THIS_ BSTR name, VARIANT value) PURE;
  STDMETHOD(removeAttribute)(THIS_ BSTR name) PURE;
  STDMETHOD(getAttributeNode)(THIS_ BSTR name, IXMLDOMAttribute * *attributeNode) PURE;
  STDMETHOD(setAttributeNode)(THIS_ IXMLDOMAttribute * DOMAttribute, IXMLDOMAttribute * *attributeNode) PURE;
  STDMETHOD(removeAttributeNode)(THIS_ IXMLDOMAttribute * DOMAttribute, IXMLDOMAttribute * *attributeNode) PURE;
  STDMETHOD(getElementsByTagName)(THIS_ BSTR tagName, IXMLDOMNodeList * *resultList) PURE;
  STDMETHOD(normalize)(THIS) PURE;
};
