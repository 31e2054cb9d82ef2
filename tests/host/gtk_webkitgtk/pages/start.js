// A document-start script: counts its runs in each document.
window.__hostTestMarker = (window.__hostTestMarker || 0) + 1;
