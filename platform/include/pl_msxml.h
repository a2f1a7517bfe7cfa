// The native DOMDocument (see <msxml.h>), a built-in class over libxml2. What it implements:
// loadXML, load and save of file paths (VT_BSTR; no URLs or streams), validateOnParse,
// preserveWhiteSpace, async (kept, loading is always synchronous), readyState,
// documentElement, createNode (element, text, comment and CDATA nodes) and createElement,
// getElementsByTagName (a snapshot, where MSXML's list is live), appendChild, the child walks
// (childNodes, firstChild, lastChild, previousSibling, nextSibling, parentNode, hasChildNodes,
// ownerDocument), nodeName, nodeType, nodeTypeString, nodeValue, text (get and put), xml, and
// the element's tagName, getAttribute and setAttribute. The rest gives E_NOTIMPL.
//
// Documents never load anything but the text or file they are given: external DTDs and
// entities are not fetched (resolveExternals stays off; turning it on gives E_NOTIMPL), and
// internal entities are expanded under libxml2's limits. Without preserveWhiteSpace, blank text
// between elements is dropped and text reads without the blanks that surround it. Element names
// must be XML names; a save writes UTF-8 unless the document declares another encoding.
#pragma once
#include "msxml.h"

// The class object's CreateInstance for CLSID_DOMDocument (a row of pl_classes.cpp).
HRESULT PlCreateDomDocument(IUnknown* pUnkOuter, REFIID riid, void** ppv);
